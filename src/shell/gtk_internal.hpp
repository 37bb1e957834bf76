#pragma once
// Toolkit side of the shell, shared by the GTK sources only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace qa::shell {

class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(std::string label, GtkWindow* window, WebKitWebView* view)
      : label_(std::move(label)), window_(window), view_(view) {}
  const std::string& label() const override { return label_; }
  std::optional<std::string> unminimize() override;
  std::optional<std::string> show() override;
  std::optional<std::string> set_focus() override;

  GtkWindow* native() const { return window_; }
  WebKitWebView* view() const { return view_; }
  // The web view comes after the window: see the shell's start-up.
  void attach_view(WebKitWebView* view) { view_ = view; }

 private:
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
};

// The core plugins that need the toolkit: window and web view queries.
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_webview_plugin();

// The page's dialogs (alert, confirm, prompt, file input) as the program's
// own, titled `title`, which outlives the view (gtk_page_dialogs.cpp).
void attach_page_dialogs(WebKitWebView* view, const std::string& title);
// Downloads ask where to save and tell the page where the file went.
void attach_downloads(WebKitWebContext* context);

}  // namespace qa::shell
