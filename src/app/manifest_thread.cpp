/*
 * Builds the application manifest on a short-lived thread with a stack size of its own, while the
 * caller waits. The job that carries the outcome lives on the caller's stack, so pthread_join must
 * come before build_application_context returns. A null result stands for failure, with the reason
 * in the job's error text.
 */
#include <pthread.h>

#include <cstdio>
#include <exception>

#include "app/app.hpp"
#include "platform/process.hpp"
#include "shell/shell.hpp"

namespace qa {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  const AppManifest* result = nullptr;
  std::string error;
};

void* context_body(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  // Named from inside: a thread this short may be gone before its creator could name it.
  pthread_setname_np(pthread_self(), "app-context");
  // An exception that left a thread's start function would end in std::terminate, so its text is
  // carried back instead.
  try {
    job->result = &manifest_thread();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

}  // namespace

const AppManifest& manifest_thread() { return build_app_manifest(); }

const AppManifest& build_application_context() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + platform::os_error_text(rc));
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "[ERREUR] Le contexte généré de l'application a échoué pendant sa création : %s\n",
                 job.error.c_str());
    shell::end_process(101);
  }
  return *job.result;
}

}  // namespace qa
