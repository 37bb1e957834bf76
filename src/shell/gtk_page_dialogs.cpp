// The dialogs a page asks for, shown as the program's own: alert, confirm and
// prompt titled with the program's name and answered in the interface
// language; the save dialog of a download and the chooser of a file input,
// both starting in the download folder. The page is told where a download
// was written.
#include <string>
#include <vector>

#include "shell/gtk_internal.hpp"
#include "shell/page_dialogs.hpp"

namespace qa::shell {

namespace {

// Keys for values hung on GObjects with g_object_set_data: the language on the web view, the file
// name and failure mark on a download, the entry on a prompt dialog. Each value thus belongs to
// one object and goes with it, so downloads running side by side never mix.
constexpr const char* kLanguageKey = "qa-page-language";
// Must stay equal to the handler name spelled out inside kLanguageScript; if the two differ, the
// script finds no handler and returns without posting.
constexpr const char* kLanguageHandler = "quillastroPageLanguage";
constexpr const char* kFileNameKey = "qa-download-name";
constexpr const char* kFailedKey = "qa-download-failed";
constexpr const char* kEntryKey = "qa-prompt-entry";

// The shell reads the language the document declares, as a browser does;
// the page's own code sends nothing for it.
constexpr const char* kLanguageScript = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillastroPageLanguage;
  if (!handler) return;
  const root = document.documentElement;
  const post = () => handler.postMessage(String(root.lang || ''));
  new MutationObserver(post).observe(root, { attributes: true, attributeFilter: ['lang'] });
  post();
})();)JS";

// A language tag is short; anything longer is not one and is ignored.
constexpr std::size_t kMaxLanguageTag = 35;

// Borrowed, not copied, and one for the whole process: each attach_page_dialogs call replaces it
// for the dialogs of every view.
const std::string* g_title = nullptr;

const char* app_title() { return g_title ? g_title->c_str() : ""; }

// Gives the tag last stored by on_language, or an empty string for a null view or a page that has
// not reported yet. Dialogs look it up each time they open, so a language change shows from the
// next dialog on.
std::string page_language(WebKitWebView* view) {
  const auto* tag = view ? static_cast<const char*>(g_object_get_data(G_OBJECT(view), kLanguageKey)) : nullptr;
  return tag ? tag : "";
}

// gtk_widget_get_toplevel returns the topmost ancestor even when that is no window, for instance
// the view itself before it is packed, hence the second check. A null result gives a dialog
// without a parent.
GtkWindow* toplevel_of(WebKitWebView* view) {
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

// The download directory is null when the user's configuration defines none, which is why the home
// directory is handed over as well.
std::string start_folder() {
  return dialog_start_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

// Runs for each message of kLanguageScript: once at document start, then at each change of the
// lang attribute. A value that is no string, or a tag of 36 bytes or more, leaves the previous tag
// in place; an empty one replaces it. Storing a new tag frees the old copy through g_free.
void on_language(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string tag = text ? text : "";
  g_free(text);
  if (tag.size() > kMaxLanguageTag) return;
  g_object_set_data_full(G_OBJECT(view), kLanguageKey, g_strdup(tag.c_str()), g_free);
}

// ---- alert, confirm, prompt ------------------------------------------------

void on_script_dialog_response(GtkDialog* dialog, int response, gpointer data) {
  // Borrowed from the signal connection, which holds the reference made in on_script_dialog.
  auto* script = static_cast<WebKitScriptDialog*>(data);
  // Cancel, Escape and the window's close button all arrive as other response codes, so everything
  // except the OK button counts as a refusal.
  const bool ok = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(script, ok); break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without OK no text is set, and the page's prompt() returns null rather than an empty
      // string.
      if (ok) {
        auto* entry = GTK_ENTRY(g_object_get_data(G_OBJECT(dialog), kEntryKey));
        webkit_script_dialog_prompt_set_text(script, gtk_entry_get_text(entry));
      }
      break;
    default: break;
  }
  // The answer has to be set before this call, which lets the waiting page go on. Destroying the
  // dialog comes last because it drops the connection's reference to the script dialog and takes
  // the entry with it.
  webkit_script_dialog_close(script);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer) {
  const auto type = webkit_script_dialog_get_dialog_type(script);
  const DialogTexts& texts = dialog_texts(page_language(view));
  const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  // A leave-page question carries the engine's generic text: ours says why.
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  // The message comes from the page, so below it is passed as an argument of "%s": a text such as
  // "100% done" is shown as it is and not read as a format.
  const std::string message = leaving ? std::string(texts.leave) : webkit_script_dialog_get_message(script);
  GtkWidget* dialog = gtk_message_dialog_new(toplevel_of(view),
                                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             leaving ? GTK_MESSAGE_WARNING
                                             : asks  ? GTK_MESSAGE_QUESTION
                                                     : GTK_MESSAGE_INFO,
                                             GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), app_title());
  // An alert has nothing to refuse and gets the OK button alone.
  if (asks) gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(texts.cancel).c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(leaving ? texts.leave_ok : texts.ok).c_str(), GTK_RESPONSE_OK);
  // Closing with unsaved turns is never the choice of a stray Return.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), leaving ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(script));
    // Return in the entry triggers the default response, which is OK for a prompt.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry);
    // Stored without a reference: the entry is a child of the dialog and lives until the dialog is
    // destroyed, after the response handler has read it.
    g_object_set_data(G_OBJECT(dialog), kEntryKey, entry);
  }
  // The page waits for the answer; the reference lives as long as the
  // dialog, and dropping it unanswered (the window closing) closes it.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_script_dialog_response), webkit_script_dialog_ref(script),
      +[](gpointer data, GClosure*) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(data)); },
      GConnectFlags(0));
  gtk_widget_show_all(dialog);
  // TRUE marks the signal as handled: WebKit shows no dialog of its own, and handlers connected
  // later are not run.
  return TRUE;
}

// ---- file input ------------------------------------------------------------

void on_file_chooser_response(GtkNativeDialog* chooser, int response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
    // select_files wants a null-terminated array, while GTK gives a linked list. The array only
    // borrows the strings: two chosen files make three pointers, the last one null. Array and list
    // are therefore freed after the call, and the strings once, with the list.
    GPtrArray* names = g_ptr_array_new();
    for (GSList* f = files; f; f = f->next) g_ptr_array_add(names, f->data);
    g_ptr_array_add(names, nullptr);
    webkit_file_chooser_request_select_files(request, reinterpret_cast<const gchar* const*>(names->pdata));
    g_ptr_array_free(names, TRUE);
    g_slist_free_full(files, g_free);
  } else {
    // A request that is neither answered nor cancelled stays pending, and the page's file input
    // with it.
    webkit_file_chooser_request_cancel(request);
  }
  // Releases the reference taken when the signal was connected. The native chooser is no widget
  // owned by a parent, so the reference from its creation is dropped here too.
  g_object_unref(request);
  g_object_unref(chooser);
}

// Returns before the user has chosen; TRUE tells WebKit that the answer comes later, from
// on_file_chooser_response, for which the request is kept alive.
gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  const DialogTexts& texts = dialog_texts(page_language(view));
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      std::string(texts.open_title).c_str(), toplevel_of(view), GTK_FILE_CHOOSER_ACTION_OPEN,
      std::string(texts.open).c_str(), std::string(texts.cancel).c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       webkit_file_chooser_request_get_select_multiple(request));
  // Null when the input accepts any type; the chooser then has no filter.
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    // The engine's filter has no name: the chooser would call it "Untitled filter".
    std::vector<std::string> types;
    if (const gchar* const* mimes = webkit_file_chooser_request_get_mime_types(request))
      for (const gchar* const* mime = mimes; *mime; ++mime) types.emplace_back(*mime);
    gtk_file_filter_set_name(filter, file_filter_name(texts, types).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
  // Where the exports go, not the toolkit's "Recent".
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start_folder().c_str());
  g_signal_connect(chooser, "response", G_CALLBACK(on_file_chooser_response), g_object_ref(request));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

// ---- downloads ---------------------------------------------------------------

std::string file_name_of(WebKitDownload* download) {
  const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kFileNameKey));
  return name ? name : "";
}

// The payload is built at once, so path and error need to live only for this call. The event
// itself is queued and reaches the listening pages in a later turn of the main loop.
void tell_page(DownloadOutcome outcome, WebKitDownload* download, std::string_view path, std::string_view error) {
  AppHandle{}.emit(std::string(kDownloadEvent), download_result(outcome, file_name_of(download), path, error));
}

void on_save_response(GtkNativeDialog* chooser, int response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  // Stays null for a dismissed dialog, and also for a chosen place that has no local path; both
  // cancel the download.
  char* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
  if (file) {
    // The dialog asked before replacing a file.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, file);
    g_free(file);
  } else {
    // Cancelling makes the download emit "failed", so the page hears of it through
    // on_download_failed and nothing is sent from here.
    webkit_download_cancel(download);
  }
  g_object_unref(download);
  g_object_unref(chooser);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  // Null for a download that no web view started; page_language and toplevel_of both accept that.
  WebKitWebView* view = webkit_download_get_web_view(download);
  const DialogTexts& texts = dialog_texts(page_language(view));
  // Kept on the download because the later handlers are not given the suggested name, yet the
  // page's event carries it for each outcome.
  g_object_set_data_full(G_OBJECT(download), kFileNameKey, g_strdup(suggested ? suggested : ""), g_free);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      std::string(texts.save_title).c_str(), toplevel_of(view), GTK_FILE_CHOOSER_ACTION_SAVE,
      std::string(texts.save).c_str(), std::string(texts.cancel).c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start_folder().c_str());
  if (suggested && *suggested) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested);
  // The download waits until the user has chosen (or cancelled).
  g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), g_object_ref(download));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
  // A non-null mark is enough here; on_download_finished reads it to avoid reporting a failed
  // download as finished.
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  // A null error matches nothing, so it counts as a failure with an empty message. A cancellation
  // is sent without the engine's message.
  const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  tell_page(cancelled ? DownloadOutcome::Cancelled : DownloadOutcome::Failed, download, {},
            cancelled || !error ? "" : error->message);
}

void on_download_finished(WebKitDownload* download, gpointer) {
  // "finished" follows "failed" too.
  if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
  const char* destination = webkit_download_get_destination(download);
  std::string path = destination ? destination : "";
  if (g_str_has_prefix(path.c_str(), "file:")) {
    if (char* local = g_filename_from_uri(path.c_str(), nullptr, nullptr)) {
      path = local;
      g_free(local);
    }
  }
  tell_page(DownloadOutcome::Finished, download, path, {});
}

// Connected per download as it starts, before its destination is asked for.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

}  // namespace

// Has to run before the page is loaded, as the shell's open_window does: the script is injected at
// document start and would miss a document already there.
void attach_page_dialogs(WebKitWebView* view, const std::string& title) {
  g_title = &title;
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view);
  WebKitUserScript* script = webkit_user_script_new(kLanguageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(ucm, kLanguageHandler);
  g_signal_connect(ucm, (std::string("script-message-received::") + kLanguageHandler).c_str(), G_CALLBACK(on_language),
                   view);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

// Listens on the context, so one call covers the downloads of all views that share it.
void attach_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace qa::shell
