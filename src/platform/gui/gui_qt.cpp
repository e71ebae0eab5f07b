#include "platform/gui/gui.h"

#include "platform/os/os.h"
#include "platform/qt/qt_text.h"
#include "runtime/clock.h"
#include "runtime/text.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

namespace gui {
namespace {

// Handlers run inside Qt's event delivery, which must never see an exception.
template <class F>
void guarded(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        qWarning("%s: %s", where, rt::toUtf8(e.what()).c_str());
    } catch (...) {
        qWarning("%s: unknown error", where);
    }
}

struct AppState {
    // Qt gets a command line of our own, so the program's arguments never reach Qt's parser.
    std::vector<std::string> args;
    std::vector<char*> argv;
    int argc = 0;
    std::unique_ptr<QApplication> qapp;
    std::vector<QPointer<QObject>> owned;  // the top-level objects the kit made
    std::vector<QEventLoop*> loops;        // run() loops, innermost last
    std::optional<int> pendingQuit;
    Application* object = nullptr;
};
AppState* theApp = nullptr;  // never destroyed by exit(): Qt is torn down in ~Application only
bool processEnding = false;  // endProcess(): leave every Qt object alone from now on

void requireApp() {
    if (!theApp) throw rt::RuntimeError("the GUI application has not been created");
}

void adopt(QObject* object) {
    auto& owned = theApp->owned;
    owned.erase(std::remove_if(owned.begin(), owned.end(), [](const QPointer<QObject>& p) { return p.isNull(); }),
                owned.end());
    owned.emplace_back(object);
}

// Whole milliseconds of real time (rounded up) for a span of rt::clock()'s monotonic time.
long long realMs(std::chrono::steady_clock::duration span) {
    return std::chrono::ceil<std::chrono::milliseconds>(rt::clock().realTimeFor(span)).count();
}

// Whether a wrapper being let go may still reach its Qt object: not after the application or
// the process has ended. Wrappers let go with deleteLater(), as they may be let go from inside
// one of that object's own handlers.
bool mayTouch(const QObject* object) { return object && !processEnding && theApp; }

class WindowWidget : public QWidget {
public:
    std::function<void()> onRightButtonDown;
    std::function<bool()> validClose;
    bool closed = false;
    bool released = false;
    QPointer<QEventLoop> loop;

    void stopTimers() {
        for (QTimer* t : findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) t->stop();
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        bool allowed = true;
        if (validClose) {
            allowed = false;
            guarded("window close check", [&] { allowed = validClose(); });
        }
        if (!allowed) {
            e->ignore();
            return;
        }
        e->accept();
        closed = true;
        stopTimers();
        if (loop) loop->exit(0);
    }

    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton && onRightButtonDown) guarded("window right button", onRightButtonDown);
        QWidget::mousePressEvent(e);
    }
};

}  // namespace

struct Window::State {
    QPointer<WindowWidget> widget;
    std::function<void()> onInit;
    bool initDone = false;
};

// ---- Application and message pumping ----

Application::Application() {
    if (theApp) throw rt::RuntimeError("the GUI application exists already");
    auto state = std::make_unique<AppState>();
    std::string name = os::programFileName();
    state->args.push_back(name.empty() ? std::string("tarso") : name);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !os::hasDisplay()) {
        state->args.push_back("-platform");
        state->args.push_back("offscreen");
    }
    for (std::string& a : state->args) state->argv.push_back(a.data());
    state->argv.push_back(nullptr);
    state->argc = static_cast<int>(state->args.size());
    state->qapp = std::make_unique<QApplication>(state->argc, state->argv.data());
    // The loop is the main window's (run()); a closed box must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // QApplication takes the locale from the environment; amounts are written and read with
    // a decimal point whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    state->object = this;
    theApp = state.release();
}

Application::~Application() {
    if (!theApp) return;
    std::vector<QPointer<QObject>> owned = std::move(theApp->owned);
    for (QPointer<QObject>& p : owned) delete p.data();
    theApp->qapp.reset();
    delete theApp;
    theApp = nullptr;
}

bool Application::exists() { return theApp != nullptr; }

Application& Application::instance() {
    requireApp();
    return *theApp->object;
}

std::string Application::platformName() { return theApp ? QGuiApplication::platformName().toStdString() : ""; }

int Application::run(Window& main) {
    if (theApp->pendingQuit) return *std::exchange(theApp->pendingQuit, std::nullopt);
    WindowWidget* widget = main.state_ ? main.state_->widget.data() : nullptr;
    if (!widget || widget->closed) return 0;
    QPointer<WindowWidget> guard(widget);  // the window object may be let go during the loop
    QEventLoop loop;
    widget->loop = &loop;
    theApp->loops.push_back(&loop);
    int code = loop.exec();
    theApp->loops.pop_back();
    if (guard) guard->loop = nullptr;
    theApp->pendingQuit.reset();
    return code;
}

// Not QCoreApplication::exit(): that one leaves every later loop unable to start.
void quit(int exitCode) {
    if (!theApp) return;
    if (theApp->loops.empty()) {
        theApp->pendingQuit = exitCode;
        return;
    }
    for (QEventLoop* loop : theApp->loops) loop->exit(exitCode);
}

void processPendingOnce() {
    if (theApp) QCoreApplication::processEvents();
}

void waitDispatching(double seconds) {
    using namespace std::chrono;
    const auto end = rt::clock().monotonic() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    // The real time until the next look at the clock: at most 50 ms, so that the wait also ends
    // when the clock is moved by other means.
    auto nextLookMs = [&]() -> long long {
        const auto left = end - rt::clock().monotonic();
        if (left <= steady_clock::duration::zero()) return 0;
        return std::clamp<long long>(realMs(left), 1, 50);
    };
    if (!theApp) {
        for (auto ms = nextLookMs(); ms > 0; ms = nextLookMs()) std::this_thread::sleep_for(milliseconds(ms));
        return;
    }
    // The heartbeat wakes the loop so that the clock is looked at even when nothing happens.
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    for (auto ms = nextLookMs(); ms > 0; ms = nextLookMs()) {
        heartbeat.start(static_cast<int>(ms));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

void endProcess(int exitCode) {
    processEnding = true;
    std::fflush(nullptr);
    std::exit(exitCode);
}

// ---- Icon ----

struct Icon::Images {
    std::vector<QImage> images;
    QIcon toQIcon() const {
        QIcon icon;
        for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
        return icon;
    }
};

Icon::Icon(const std::string& path) : images_(std::make_unique<Images>()) {
    // Read as bytes so that the path means what it means to the files layer.
    if (!os::fileExists(path)) return;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();  // a read error leaves a short text, which does not decode
    QByteArray bytes = QByteArray::fromStdString(read.str());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int count = std::max(1, reader.imageCount());  // an .ico holds one image per size
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image;
        if (!reader.read(&image)) break;
        images_->images.push_back(std::move(image));
    }
}

Icon::~Icon() = default;

bool Icon::isEmpty() const { return images_->images.empty(); }

// ---- Window ----

Window::Window(std::string_view title, const IconPtr& icon) : state_(std::make_unique<State>()) {
    requireApp();
    auto* w = new WindowWidget;
    w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                      Qt::WindowCloseButtonHint);
    w->setWindowTitle(qt::fromW1252(title));
    if (icon && !icon->isEmpty()) w->setWindowIcon(icon->images_->toQIcon());
    adopt(w);
    state_->widget = w;
}

Window::~Window() {
    WindowWidget* w = state_->widget.data();
    if (!mayTouch(w)) return;
    w->released = true;
    w->stopTimers();
    if (w->loop) w->loop->exit(0);
    for (QSystemTrayIcon* t : w->findChildren<QSystemTrayIcon*>(Qt::FindDirectChildrenOnly)) t->hide();
    w->hide();
    w->deleteLater();
}

void Window::onInit(std::function<void()> handler) { state_->onInit = std::move(handler); }

void Window::onRightButtonDown(std::function<void()> handler) {
    if (state_->widget) state_->widget->onRightButtonDown = std::move(handler);
}

void Window::onValidClose(std::function<bool()> handler) {
    if (state_->widget) state_->widget->validClose = std::move(handler);
}

void Window::showNormal() {
    WindowWidget* w = state_->widget.data();
    if (!w || w->closed) return;
    w->showNormal();
    if (!state_->initDone) {
        state_->initDone = true;
        if (state_->onInit) guarded("window init", state_->onInit);
    }
}

bool Window::close() {
    WindowWidget* w = state_->widget.data();
    if (!w) return false;
    if (w->closed) return true;
    w->close();
    return w->closed;
}

bool Window::isClosed() const {
    const WindowWidget* w = state_->widget.data();
    return !w || w->closed;
}

bool closeWindowTitled(std::string_view title) {
    if (!theApp) return false;
    const QString wanted = qt::fromW1252(title);
    std::vector<QPointer<QObject>> owned = theApp->owned;  // close handlers may create objects
    for (QPointer<QObject>& p : owned) {
        auto* w = dynamic_cast<WindowWidget*>(p.data());
        if (w && !w->closed && !w->released && w->windowTitle() == wanted) {
            w->close();
            return true;
        }
    }
    return false;
}

// ---- Timer ----

// The ticks are due on rt::clock()'s monotonic time; the Qt timer is a single shot armed for
// the real time until the next one is due, and looks at the clock again when it fires.
struct Timer::State {
    struct Schedule {
        std::chrono::steady_clock::duration interval;
        std::chrono::steady_clock::time_point due;
    };
    QPointer<QTimer> timer;
    std::shared_ptr<Schedule> schedule;  // shared with the Qt timer's handler

    static void arm(QTimer* t, std::chrono::steady_clock::duration span) {
        t->start(static_cast<int>(std::clamp<long long>(realMs(span), 1, INT_MAX)));
    }
};

Timer::Timer(Window& window, int intervalMs, std::function<void()> action)
    : state_(std::make_unique<State>()), intervalMs_(intervalMs) {
    requireApp();
    if (intervalMs <= 0) throw rt::RuntimeError("timer interval must be positive");
    WindowWidget* w = window.state_->widget.data();
    if (!w) throw rt::RuntimeError("the timer's window has ended");
    auto* t = new QTimer(w);
    t->setTimerType(Qt::PreciseTimer);
    t->setSingleShot(true);
    auto schedule = std::make_shared<State::Schedule>();
    schedule->interval = std::chrono::milliseconds(intervalMs);
    QObject::connect(t, &QTimer::timeout, t, [t, schedule, action = std::move(action)] {
        const auto now = rt::clock().monotonic();
        if (now < schedule->due) {
            State::arm(t, schedule->due - now);
            return;
        }
        // Armed again before the action runs: the next tick can arrive while it dispatches.
        // Ticks missed meanwhile are not made up.
        schedule->due = now + schedule->interval;
        State::arm(t, schedule->interval);
        if (action) guarded("timer action", action);
    });
    state_->timer = t;
    state_->schedule = std::move(schedule);
}

Timer::~Timer() {
    QTimer* t = state_->timer.data();
    if (!mayTouch(t)) return;
    t->stop();
    t->deleteLater();
}

void Timer::start() {
    QTimer* t = state_->timer.data();
    if (!t || static_cast<WindowWidget*>(t->parent())->closed) return;
    state_->schedule->due = rt::clock().monotonic() + state_->schedule->interval;
    State::arm(t, state_->schedule->interval);
}

bool Timer::isActive() const { return state_->timer && state_->timer->isActive(); }

// ---- Tray ----

struct Tray::State {
    struct Handlers {
        ClickHandler left, right;
    };
    QPointer<QSystemTrayIcon> icon;
    std::shared_ptr<Handlers> handlers = std::make_shared<Handlers>();
    std::string toolTip;
    bool ended = false;
};

Tray::Tray(Window& window, const IconPtr& icon, std::string_view toolTip) : state_(std::make_unique<State>()) {
    requireApp();
    WindowWidget* w = window.state_->widget.data();
    if (!w) throw rt::RuntimeError("the tray icon's window has ended");
    auto* t = new QSystemTrayIcon(w);
    if (icon && !icon->isEmpty()) t->setIcon(icon->images_->toQIcon());
    state_->toolTip = std::string(toolTip);
    t->setToolTip(qt::fromW1252(toolTip));
    QObject::connect(t, &QSystemTrayIcon::activated, t,
                     [handlers = state_->handlers](QSystemTrayIcon::ActivationReason reason) {
                         const QPoint at = QCursor::pos();
                         if (reason == QSystemTrayIcon::Trigger && handlers->left)
                             guarded("tray left click", [&] { handlers->left(at.y(), at.x()); });
                         else if (reason == QSystemTrayIcon::Context && handlers->right)
                             guarded("tray right click", [&] { handlers->right(at.y(), at.x()); });
                     });
    if (QSystemTrayIcon::isSystemTrayAvailable()) t->show();
    state_->icon = t;
}

Tray::~Tray() {
    QSystemTrayIcon* t = state_->icon.data();
    if (!mayTouch(t)) return;
    t->hide();
    t->deleteLater();
}

void Tray::onLeftClick(ClickHandler handler) { state_->handlers->left = std::move(handler); }

void Tray::onRightClick(ClickHandler handler) { state_->handlers->right = std::move(handler); }

void Tray::setToolTip(std::string_view toolTip) {
    state_->toolTip = std::string(toolTip);
    if (state_->icon) state_->icon->setToolTip(qt::fromW1252(toolTip));
}

std::string Tray::toolTip() const { return state_->toolTip; }

void Tray::showMenu(const std::vector<MenuItem>& items, int row, int col) {
    requireApp();
    auto* menu = new QMenu;
    for (const MenuItem& item : items) {
        QAction* a = menu->addAction(qt::fromW1252(item.text));
        QObject::connect(a, &QAction::triggered, menu, [action = item.action] {
            if (action) guarded("menu action", action);
        });
    }
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    adopt(menu);
    menu->popup(QPoint(col, row));
}

void Tray::end() {
    state_->ended = true;
    if (state_->icon) state_->icon->hide();
}

bool Tray::isEnded() const { return state_->ended; }

bool Tray::isVisible() const { return state_->icon && state_->icon->isVisible(); }

// ---- Information box ----

void showInformation(std::string_view text, std::string_view title) {
    requireApp();
    auto* box = new QMessageBox(QMessageBox::Information, qt::fromW1252(title), qt::fromW1252(text), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    adopt(box);
    box->show();
}

}  // namespace gui
