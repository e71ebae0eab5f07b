#pragma once

// The GUI kit: one application, a top-level window, a timer tied to it, a notification-area
// (tray) icon with a pop-up menu, an information box and message pumping. Everything runs on
// the one program thread. Texts are Windows-1252. Nothing here waits for a person: boxes and
// menus are shown and the call returns at once; their actions run later from the message loop.
//
// Handlers and actions are called from the message loop; an exception that escapes one is
// written to standard error and goes no further (the loop must never see it).

#include "runtime/value.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

class Window;

// The one application object. Create it before any other GUI object (they raise RuntimeError
// without it; so does a second application) and keep it until the program ends; its end takes
// every window, timer, tray icon, menu and box with it (objects still held elsewhere stay valid
// and do nothing). Without a display (neither DISPLAY nor WAYLAND_DISPLAY) and unless
// QT_QPA_PLATFORM names a platform, it uses Qt's offscreen platform, so the programs run
// unattended on a server. Qt never sees the program's own command line.
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static bool exists();
    // The application object; RuntimeError when there is none.
    static Application& instance();
    // Qt's name of the platform in use ("xcb", "offscreen", ...).
    static std::string platformName();

    // The window's message loop: dispatches until the window has closed (returns 0) or quit()
    // is called (returns its code). Returns at once when either has already happened.
    int run(Window& main);
};

// Ends the message loop with the exit code. The loop ends when control returns to it; called
// before the loop runs, it makes the loop end at once.
void quit(int exitCode = 0);
// Dispatches the pending messages once and returns.
void processPendingOnce();
// Keeps dispatching messages until that many seconds have passed on the monotonic clock of
// rt::clock(), so a change of the wall clock (midnight) does not matter; it looks at the clock
// at least every 50 ms of real time.
void waitDispatching(double seconds);
// Ends the process at once with the exit code; GUI objects still held are left alone.
[[noreturn]] void endProcess(int exitCode);

// An icon from an .ico or .png file; a missing or unreadable file gives the empty icon.
class Icon : public rt::Object {
public:
    static constexpr const char* kTypeName = "Icon";
    explicit Icon(const std::string& path);
    ~Icon() override;
    std::string typeName() const override { return kTypeName; }
    bool isEmpty() const;

private:
    friend class Window;
    friend class Tray;
    struct Images;
    std::unique_ptr<Images> images_;
};
using IconPtr = std::shared_ptr<Icon>;

// A top-level window with caption, system menu, minimize and maximize boxes and a close box;
// position and size are the kit's. Set the handlers before showing it. Once it has closed its
// timers stop and its message loop (Application::run) ends.
class Window : public rt::Object {
public:
    static constexpr const char* kTypeName = "Window";
    Window(std::string_view title, const IconPtr& icon);
    ~Window() override;
    std::string typeName() const override { return kTypeName; }

    // Called once, right after the window is first shown.
    void onInit(std::function<void()> handler);
    // Called when the right mouse button is pressed inside the window.
    void onRightButtonDown(std::function<void()> handler);
    // Asked before the window closes; the window stays open when it returns false (or throws).
    void onValidClose(std::function<bool()> handler);

    void showNormal();
    // Closes the window as its close box does, through the validity check; true when it closed.
    bool close();
    bool isClosed() const;

private:
    friend class Timer;
    friend class Tray;
    friend class Application;
    struct State;
    std::unique_ptr<State> state_;
};
using WindowPtr = std::shared_ptr<Window>;

// Finds the first open window of this program with exactly that title and closes it as close()
// does (its validity check may keep it open). False when there is no such window.
bool closeWindowTitled(std::string_view title);

// A repeating timer on a window (it ends with the window). Its interval is measured on
// rt::clock()'s monotonic time, so a test clock that runs fast makes it tick fast. Ticks are
// delivered only while the message loop runs or messages are dispatched; overdue ticks come as
// one. A tick is not held back while the action of
// an earlier tick is still running and dispatching: the action can be entered again, so it
// must guard itself.
class Timer : public rt::Object {
public:
    static constexpr const char* kTypeName = "Timer";
    // The interval must be positive (RuntimeError otherwise).
    Timer(Window& window, int intervalMs, std::function<void()> action);
    ~Timer() override;
    std::string typeName() const override { return kTypeName; }

    // Does nothing once the window has closed.
    void start();
    bool isActive() const;
    int intervalMs() const { return intervalMs_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    int intervalMs_;
};
using TimerPtr = std::shared_ptr<Timer>;

struct MenuItem {
    std::string text;
    std::function<void()> action;
};

// An icon in the notification area, belonging to a window. Without a notification area (as
// under the offscreen platform) the object exists and its calls change only its own state.
class Tray : public rt::Object {
public:
    static constexpr const char* kTypeName = "Tray";
    // Click handlers get the cursor's screen position.
    using ClickHandler = std::function<void(int row, int col)>;

    Tray(Window& window, const IconPtr& icon, std::string_view toolTip);
    ~Tray() override;
    std::string typeName() const override { return kTypeName; }

    void onLeftClick(ClickHandler handler);
    void onRightClick(ClickHandler handler);
    void setToolTip(std::string_view toolTip);
    std::string toolTip() const;

    // Shows a pop-up menu at a screen position and returns at once; the chosen item's action
    // runs from the message loop. The menu takes the foreground itself.
    void showMenu(const std::vector<MenuItem>& items, int row, int col);

    // Removes the icon from the notification area for good.
    void end();
    bool isEnded() const;
    // Shown in a notification area just now.
    bool isVisible() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
using TrayPtr = std::shared_ptr<Tray>;

// An information box with an OK button, shown without blocking: the call returns at once.
void showInformation(std::string_view text, std::string_view title = {});

}  // namespace gui
