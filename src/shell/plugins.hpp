#pragma once
// The plugins that the program adds to the shell.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace qa::shell {

// Callback of a second launch: its arguments (program path first) and its
// working folder. Runs on the main thread of the first instance.
using SecondInstanceCallback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

// Ends a second launch during its initialisation, after handing its
// arguments to the running instance.
std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback);
std::unique_ptr<Plugin> make_updater_plugin();
std::unique_ptr<Plugin> make_process_plugin();
std::unique_ptr<Plugin> make_deep_link_plugin();
std::unique_ptr<Plugin> make_opener_plugin();

// Kept on the application by the deep-link plugin from its initialisation on.
struct DeepLinkState {
  std::vector<std::string> schemes;    // the manifest's desktop schemes
  std::optional<std::string> current;  // the last link that arrived
};

// Registers every configured scheme for the user; the first failure's error.
std::optional<std::string> register_deep_link_schemes(App& app, const DeepLinkState& state);
// A lone scheme URL after the program path becomes the current link and the
// event "deep-link://new-url"; any other list changes nothing.
void handle_deep_link_arguments(App& app, DeepLinkState& state, const std::vector<std::string>& args);

}  // namespace qa::shell
