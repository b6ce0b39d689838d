// The window of the simulated build: a real GLFW window with OpenGL 3 (under Xvfb in the tests),
// registered as a window of the simulated desktop. Show, restore, raise and hide requests that
// any process of the run makes on that simulated window are carried out on the real one.
#include "platform/gui_shell.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "imgui.h"
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"
#include "platform/unicode.h"
#include "posix/hooks.h"

namespace ovelt::platform {
namespace {

// How often the window requests of the simulated desktop are looked at while nothing else
// happens.
constexpr auto kDesktopPoll = std::chrono::milliseconds(200);

// Rasterizer threads of Mesa's llvmpipe, where it draws (Xvfb, machines without a GPU).
constexpr char kSoftwareRendererThreads[] = "1";

std::string g_glfw_error;  // main thread only: GLFW reports its errors there

void remember_error(int, const char* description) { g_glfw_error = description; }

struct ButtonInput {
  int button, action, mods;
};
struct KeyInput {
  int key, scancode, action, mods;
};
struct CharInput {
  unsigned int codepoint;
};
using RawInput = std::variant<ButtonInput, KeyInput, CharInput>;

class GlfwWaker final : public GuiWaker {
 public:
  void wake() override {
    std::lock_guard guard(lock_);
    if (alive_) glfwPostEmptyEvent();
  }
  void forget() {
    std::lock_guard guard(lock_);
    alive_ = false;
  }

 private:
  std::mutex lock_;
  bool alive_ = true;
};

}  // namespace

struct GuiShell {
  std::string title;
  GLFWwindow* window = nullptr;
  bool glfw_backend = false;
  bool gl_backend = false;
  std::shared_ptr<GlfwWaker> waker = std::make_shared<GlfwWaker>();
  size_t desktop_requests_done = 0;
  // Button, key and character input waits here until it is handed to the toolkit, at most
  // one button or key change a frame.
  std::vector<RawInput> queue;
  PumpResult pending;

  ~GuiShell() {
    waker->forget();
    if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_backend) ImGui_ImplGlfw_Shutdown();
    if (window != nullptr) {
      glfwDestroyWindow(window);
      hooks::window_destroyed(title);
    }
    glfwTerminate();
  }
};

void GuiShellDeleter::operator()(GuiShell* shell) const { delete shell; }

namespace {

GuiShell& shell_of(GLFWwindow* window) {
  return *static_cast<GuiShell*>(glfwGetWindowUserPointer(window));
}

void install_callbacks(GLFWwindow* window) {
  glfwSetWindowCloseCallback(window, [](GLFWwindow* w) {
    // The toolkit decides; the window stays until the shell goes.
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    shell_of(w).pending.close_requested = true;
    shell_of(w).pending.redraw = true;
  });
  glfwSetWindowRefreshCallback(window, [](GLFWwindow* w) { shell_of(w).pending.redraw = true; });
  glfwSetWindowIconifyCallback(window,
                               [](GLFWwindow* w, int) { shell_of(w).pending.redraw = true; });
  glfwSetWindowContentScaleCallback(
      window, [](GLFWwindow* w, float, float) { shell_of(w).pending.redraw = true; });
  glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int focused) {
    ImGui_ImplGlfw_WindowFocusCallback(w, focused);
    shell_of(w).pending.redraw = true;
  });
  glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int entered) {
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
    shell_of(w).pending.redraw = true;
  });
  glfwSetCursorPosCallback(
      window, [](GLFWwindow* w, double, double) { shell_of(w).pending.redraw = true; });
  glfwSetScrollCallback(window, [](GLFWwindow* w, double x, double y) {
    ImGui_ImplGlfw_ScrollCallback(w, x, y);
    shell_of(w).pending.redraw = true;
  });
  glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
    shell_of(w).queue.push_back(ButtonInput{button, action, mods});
  });
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    shell_of(w).queue.push_back(KeyInput{key, scancode, action, mods});
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int codepoint) {
    shell_of(w).queue.push_back(CharInput{codepoint});
  });
}

void set_icon(GLFWwindow* window, const WindowIcon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != static_cast<size_t>(icon.width) * icon.height * 4) {
    return;
  }
  std::vector<unsigned char> pixels(icon.rgba.begin(), icon.rgba.end());
  GLFWimage image{static_cast<int>(icon.width), static_cast<int>(icon.height), pixels.data()};
  glfwSetWindowIcon(window, 1, &image);
}

// Carries out the requests made on the simulated window since the last look.
void apply_desktop_requests(GuiShell& shell) {
  const auto requests = hooks::window_operations(shell.title);
  for (size_t i = shell.desktop_requests_done; i < requests.size(); ++i) {
    const std::string& request = requests[i];
    if (request == "hide") {
      glfwHideWindow(shell.window);
    } else if (request == "show") {
      glfwShowWindow(shell.window);
    } else if (request == "restore") {
      glfwRestoreWindow(shell.window);
    } else if (request == "foreground") {
      glfwFocusWindow(shell.window);
    }
    shell.pending.redraw = true;
  }
  shell.desktop_requests_done = std::max(shell.desktop_requests_done, requests.size());
}

Key key_of(int glfw_key) {
  switch (glfw_key) {
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_SPACE: return Key::Space;
    default: return Key::Other;
  }
}

// Hands queued input to the toolkit until a button or key went down or up.
bool feed_queue(GuiShell& shell, std::vector<InputEvent>& events) {
  size_t taken = 0;
  bool stopped = false;
  while (taken < shell.queue.size() && !stopped) {
    const RawInput input = shell.queue[taken++];
    shell.pending.redraw = true;
    if (const auto* button = std::get_if<ButtonInput>(&input)) {
      ImGui_ImplGlfw_MouseButtonCallback(shell.window, button->button, button->action,
                                         button->mods);
      stopped = true;
    } else if (const auto* key = std::get_if<KeyInput>(&input)) {
      ImGui_ImplGlfw_KeyCallback(shell.window, key->key, key->scancode, key->action, key->mods);
      events.emplace_back(std::in_place_type<KeyEvent>,
                          KeyEvent{key_of(key->key), key->action != GLFW_RELEASE,
                                   key->action == GLFW_REPEAT, (key->mods & GLFW_MOD_SHIFT) != 0});
      stopped = key->action != GLFW_REPEAT;
    } else if (const auto* character = std::get_if<CharInput>(&input)) {
      ImGui_ImplGlfw_CharCallback(shell.window, character->codepoint);
      const char32_t c = character->codepoint;
      if (c >= 0x20 && c != 0x7F)
        events.emplace_back(std::in_place_type<TextEvent>,
                            TextEvent{utf32_to_utf8(std::u32string(1, c))});
    }
  }
  shell.queue.erase(shell.queue.begin(), shell.queue.begin() + static_cast<ptrdiff_t>(taken));
  return !shell.queue.empty();
}

}  // namespace

namespace {

Result<GuiShellPtr> make_gui_shell(const WindowOptions& options) {
  // Mesa's software renderer starts a rasterizer thread per core, which this small window
  // spends more on waking than on drawing; one does. A value the user set stays.
  setenv("LP_NUM_THREADS", kSoftwareRendererThreads, 0);
  glfwSetErrorCallback(remember_error);
  g_glfw_error.clear();
  if (!glfwInit()) return fail(ErrorKind::Other, "GLFW: " + g_glfw_error);
  GuiShellPtr shell(new GuiShell);
  shell->title = options.title;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_RESIZABLE, options.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  shell->window = glfwCreateWindow(static_cast<int>(options.inner_width + 0.5f),
                                   static_cast<int>(options.inner_height + 0.5f),
                                   options.title.c_str(), nullptr, nullptr);
  if (shell->window == nullptr) return fail(ErrorKind::Other, "GLFW: " + g_glfw_error);
  hooks::window_created(options.title);
  glfwSetWindowUserPointer(shell->window, shell.get());
  if (options.icon) set_icon(shell->window, *options.icon);
  glfwMakeContextCurrent(shell->window);
  glfwSwapInterval(1);
  install_callbacks(shell->window);
  shell->glfw_backend = ImGui_ImplGlfw_InitForOpenGL(shell->window, false);
  shell->gl_backend = shell->glfw_backend && ImGui_ImplOpenGL3_Init("#version 130");
  if (!shell->gl_backend) return fail(ErrorKind::Other, "the toolkit's backends did not start");
  return shell;
}

}  // namespace

Result<GuiShellPtr> create_gui_shell(const WindowOptions& options) {
  auto shell = make_gui_shell(options);
  return shell;
}

PumpResult pump_gui_shell(GuiShell& shell, std::chrono::nanoseconds timeout,
                          std::vector<InputEvent>& events) {
  apply_desktop_requests(shell);
  if (!shell.queue.empty() || shell.pending.redraw || shell.pending.close_requested ||
      timeout <= std::chrono::nanoseconds::zero()) {
    glfwPollEvents();
  } else {
    const auto wait = std::min<std::chrono::nanoseconds>(timeout, kDesktopPoll);
    glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
  }
  apply_desktop_requests(shell);
  const bool more = feed_queue(shell, events);
  PumpResult result = std::exchange(shell.pending, PumpResult{});
  result.stopped_early = more;
  return result;
}

std::shared_ptr<GuiWaker> gui_shell_waker(GuiShell& shell) { return shell.waker; }

bool gui_shell_visible(GuiShell& shell) {
  return glfwGetWindowAttrib(shell.window, GLFW_VISIBLE) != 0 &&
         glfwGetWindowAttrib(shell.window, GLFW_ICONIFIED) == 0;
}

float gui_shell_scale(GuiShell& shell) {
  float x = 1, y = 1;
  glfwGetWindowContentScale(shell.window, &x, &y);
  return x > 0 ? x : 1.0f;
}

Result<void> begin_gui_shell_frame(GuiShell&) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  return {};
}

Result<PresentOutcome> present_gui_shell_frame(GuiShell& shell, const float (&clear_rgba)[4]) {
  int width = 0, height = 0;
  glfwGetFramebufferSize(shell.window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(clear_rgba[0], clear_rgba[1], clear_rgba[2], clear_rgba[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(shell.window);
  // An OpenGL context of GLFW's reports no loss of its device.
  return PresentOutcome{};
}

void reload_gui_shell_fonts(GuiShell&) {
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
}

}  // namespace ovelt::platform
