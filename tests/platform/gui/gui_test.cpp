#include "platform/gui/gui.h"

#include "platform/os/os.h"
#include "runtime/clock.h"
#include "runtime/text.h"
#include "runtime/vars.h"
#include "support/tempdir.h"
#include "support/test_clock.h"
#include "support/wait.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <memory>

using namespace std::chrono;
using namespace std::chrono_literals;
using testsupport::TempDir;

namespace {

// Whether the application must choose the offscreen platform by itself.
const bool kHeadless = !os::hasDisplay() && !std::getenv("QT_QPA_PLATFORM");

// Locals of a test body are destroyed before TearDown, so windows and timers normally go before
// the application. A test that wants the opposite order resets app itself; the second reset in
// TearDown then finds a null pointer and does nothing.
class Gui : public ::testing::Test {
protected:
    // Runs once before the first SetUp, so the platform is chosen before any application is built.
    // kHeadless was computed earlier, at static initialization, and stays false when this line
    // sets the variable, because both depend on hasDisplay.
    static void SetUpTestSuite() {
        // Never open windows on a developer's desktop.
        if (os::hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void SetUp() override { app = std::make_unique<gui::Application>(); }
    void TearDown() override { app.reset(); }

    std::unique_ptr<gui::Application> app;
};

// Returns the first match or null. Message boxes are skipped because a box may carry the same
// title as the window. Hidden widgets match too, so a window can be found before it is shown, and
// a caller that cares about visibility must ask for it.
QWidget* topLevel(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == title && !dynamic_cast<QMessageBox*>(w)) return w;
    return nullptr;
}

// Returns a snapshot of the visible boxes, so callers can close them while walking the list
// without disturbing Qt's own list of widgets.
std::vector<QMessageBox*> boxes() {
    std::vector<QMessageBox*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = dynamic_cast<QMessageBox*>(w); b && b->isVisible()) out.push_back(b);
    return out;
}

// Relies on the tray icon being a child object of the window's widget; null means that either the
// window or the tray icon was not found.
QSystemTrayIcon* trayOf(const QString& windowTitle) {
    QWidget* w = topLevel(windowTitle);
    return w ? w->findChild<QSystemTrayIcon*>() : nullptr;
}

// sendEvent delivers synchronously, so the handler has already run when this returns and callers
// can check its effect on the next line.
void pressInside(QWidget* w, Qt::MouseButton button) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// An .ico file holding one red 32-bit image per size, as icon editors write them.
std::string icoFile(const std::vector<int>& sizes) {
    std::string out;
    // Values are stored low byte first: 1128 is 0x0468 and goes out as 68 04.
    auto u16 = [&](unsigned v) { out += {char(v & 255), char(v >> 8 & 255)}; };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    // A 40-byte header, four bytes per pixel, then a one-bit mask whose rows are padded to 32
    // bits. For size 16 that is 40 + 1024 + 64 = 1128; for size 48 a mask row needs two words,
    // giving 40 + 9216 + 384 = 9640.
    auto imageBytes = [](unsigned s) { return 40 + s * s * 4 + (s + 31) / 32 * 4 * s; };
    u16(0), u16(1), u16(static_cast<unsigned>(sizes.size()));
    // The images start after the 6-byte file header and one 16-byte entry per image. For sizes 16,
    // 32 and 48 the first begins at 6 + 48 = 54, the second at 54 + 1128 = 1182.
    unsigned offset = 6 + 16 * static_cast<unsigned>(sizes.size());
    for (unsigned s : sizes) {
        // Width and height take one byte each here, so sizes must stay below 256.
        out += {char(s), char(s), 0, 0};
        u16(1), u16(32), u32(imageBytes(s)), u32(offset);
        offset += imageBytes(s);
    }
    for (unsigned s : sizes) {
        // The height is doubled because the header counts the colour rows and the mask rows
        // together. The size field leaves out the 40 bytes of the header itself.
        u32(40), u32(s), u32(2 * s), u16(1), u16(32), u32(0), u32(imageBytes(s) - 40), u32(0), u32(0), u32(0), u32(0);
        // Pixels are stored blue, green, red, alpha, so this is opaque red.
        for (unsigned i = 0; i < s * s; ++i) out += {0, 0, char(255), char(255)};
        out += std::string((s + 31) / 32 * 4 * s, '\0');  // the mask: every pixel shown
    }
    return out;
}

// Objects let go of are deleted by the loop; tests that make many do it now.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Runs f from the message loop once it runs.
void soon(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

}  // namespace

// A second application is refused while the first exists. Once the first is gone, a window cannot
// be built, while a single dispatch has to remain harmless.
TEST_F(Gui, OneApplicationThatComesFirst) {
    if (kHeadless) {
        EXPECT_EQ(gui::Application::platformName(), "offscreen");
    }
    EXPECT_TRUE(gui::Application::exists());
    EXPECT_THROW(gui::Application second, rt::RuntimeError);
    app.reset();
    EXPECT_FALSE(gui::Application::exists());
    try {
        gui::Window w("MorvantaFE", nullptr);
        FAIL() << "a window without the application";
    } catch (const rt::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "the GUI application has not been created");
    }
    gui::processPendingOnce();  // nothing to dispatch, nothing to fail
}

// The objects must come back from the variables as the same instances, not copies. Reading one as
// the wrong type throws, and the message names both types.
TEST_F(Gui, ObjectsLiveInProgramVariables) {
    rt::VarScope scope;
    auto icon = std::make_shared<gui::Icon>("MorvantaR.ICO");
    auto window = std::make_shared<gui::Window>("MorvantaFE", icon);
    rt::vars().declare("OICON", rt::Value(rt::ObjectPtr(icon)));
    rt::vars().declare("OAPP", rt::Value(rt::ObjectPtr(window)));
    rt::vars().declare("OTIMER", rt::Value(rt::ObjectPtr(std::make_shared<gui::Timer>(*window, 30000, [] {}))));
    rt::vars().declare("OTRAY", rt::Value(rt::ObjectPtr(std::make_shared<gui::Tray>(*window, icon, "MorvantaFE"))));
    EXPECT_EQ(rt::vars().read("OAPP").asObjectOf<gui::Window>(), window);
    EXPECT_EQ(rt::vars().read("OTIMER").asObjectOf<gui::Timer>()->intervalMs(), 30000);
    EXPECT_EQ(rt::vars().read("OTRAY").asObjectOf<gui::Tray>()->toolTip(), "MorvantaFE");
    EXPECT_EQ(rt::describe(rt::vars().read("OICON")), "<Icon>");
    try {
        rt::vars().read("OAPP").asObjectOf<gui::Tray>();
        FAIL();
    } catch (const rt::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "expected Tray, got Window");
    }
}

TEST_F(Gui, ObjectsThatOutliveTheApplicationAreHarmless) {
    // As the program-wide variables do: they go after the application.
    auto window = std::make_shared<gui::Window>("MorvantaFE", nullptr);
    // The 5 ms timer is running, the window is shown and a box is open when the application goes,
    // so its teardown meets live objects of each kind.
    auto timer = std::make_shared<gui::Timer>(*window, 5, [] {});
    auto tray = std::make_shared<gui::Tray>(*window, nullptr, "MorvantaFE");
    timer->start();
    window->showNormal();
    gui::showInformation("Left CLick");
    app.reset();
    EXPECT_TRUE(window->isClosed());
    // From here on each call must answer without an application: close reports false, a started
    // timer stays inactive, and only showMenu throws.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(gui::closeWindowTitled("MorvantaFE"));
    timer->start();
    EXPECT_FALSE(timer->isActive());
    tray->setToolTip("Hola");
    tray->end();
    EXPECT_THROW(tray->showMenu({}, 0, 0), rt::RuntimeError);
    gui::processPendingOnce();
    // The window goes first, so the timer and the tray built on it are destroyed after it is gone.
    window.reset();
    timer.reset();
    tray.reset();
}

TEST_F(Gui, TimerTicksOnlyWhileMessagesAreDispatched) {
    gui::Window window("MorvantaFE", nullptr);
    int ticks = 0;
    gui::Timer timer(window, 10, [&] {
        if (++ticks == 4) window.close();
    });
    timer.start();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.intervalMs(), 10);
    EXPECT_FALSE(testsupport::waitUntil([&] { return ticks > 0; }, 50ms)) << "no dispatch, no tick";
    gui::processPendingOnce();
    EXPECT_EQ(ticks, 1) << "overdue ticks come as one";

    window.showNormal();
    EXPECT_EQ(app->run(window), 0);
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(timer.isActive()) << "the timer ends with its window";
    timer.start();
    EXPECT_FALSE(timer.isActive());

    EXPECT_THROW(gui::Timer(window, 0, [] {}), rt::RuntimeError);
}

TEST_F(Gui, TickArrivesWhileTheActionDispatches) {
    gui::Window window("MorvantaFE", nullptr);
    int entries = 0, depth = 0, deepest = 0;
    gui::Timer timer(window, 5, [&] {
        ++entries;
        deepest = std::max(deepest, ++depth);
        if (entries == 1) {
            gui::waitDispatching(0.1);
            const int waited = entries;
            EXPECT_TRUE(testsupport::waitUntil([&] {
                gui::processPendingOnce();
                return entries > waited;
            })) << "a tick during a one-shot dispatch";
            window.close();
        }
        --depth;
    });
    timer.start();
    window.showNormal();
    EXPECT_EQ(app->run(window), 0);
    EXPECT_GE(deepest, 2);
    EXPECT_GE(entries, 6) << "ticks during the pause and during the one-shot dispatches";
}

// Timers and waits measure their time on rt::clock(): on a clock running a hundred times as
// fast, a 30-second timer ticks after 0.3 seconds and a 30-second wait ends after as long.
TEST_F(Gui, TimersAndWaitsRunOnTheInjectedClock) {
    gui::Window window("MorvantaFE", nullptr);
    int ticks = 0;
    {
        testsupport::ScopedTestClock clock(100);
        clock->setWall({rt::Date::fromYmd(2024, 12, 31), 23, 59, 50});
        gui::Timer timer(window, 30000, [&] {
            ++ticks;
            // Past midnight and back again: the wall clock has no say.
            clock->setWall(ticks % 2 ? rt::LocalTime{rt::Date::fromYmd(2025, 1, 1), 0, 0, 1}
                                     : rt::LocalTime{rt::Date::fromYmd(2024, 12, 31), 23, 59, 55});
        });
        timer.start();
        const auto before = rt::clock().monotonic();
        const auto realBefore = steady_clock::now();
        gui::waitDispatching(30);
        EXPECT_GE(rt::clock().monotonic() - before, 30s);
        gui::waitDispatching(30.5);
        EXPECT_GE(ticks, 1);
        EXPECT_LE(ticks, 2) << "one tick per 30 seconds of the clock";
        EXPECT_LT(steady_clock::now() - realBefore, 20s) << "the waits took real time";
    }

    // A clock that stands still: the timer ticks when the clock is moved on, not before.
    testsupport::ScopedTestClock still(0);
    ticks = 0;
    gui::Timer timer(window, 1000, [&] { ++ticks; });
    timer.start();
    EXPECT_FALSE(testsupport::waitUntil(
        [&] {
            gui::processPendingOnce();
            return ticks > 0;
        },
        100ms));
    still->advance(1s);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        gui::processPendingOnce();
        return ticks == 1;
    }));
}

// The lower bound is the promise: the wait may not end early. The upper one is loose, so that a
// busy machine does not fail the test.
TEST_F(Gui, WaitOnTheSystemClockTakesItsTime) {
    const auto before = steady_clock::now();
    gui::waitDispatching(0.2);
    const auto took = steady_clock::now() - before;
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 2s);
}

// There is no message loop to wait in, yet the wait must still end. On this clock 5 seconds last 5
// real milliseconds; zero and negative durations must return as well.
TEST_F(Gui, WaitWithoutApplicationStillEnds) {
    app.reset();
    testsupport::ScopedTestClock clock(1000);
    auto before = steady_clock::now();
    gui::waitDispatching(5);
    gui::waitDispatching(0);
    gui::waitDispatching(-1);
    EXPECT_LT(steady_clock::now() - before, 2s);
}

// A check that throws counts as a refusal, and the exception does not escape from close.
TEST_F(Gui, ValidityCheckDecidesTheClose) {
    struct Case {
        const char* name;
        std::function<bool()> check;
        bool closes;
    } cases[] = {
        {"allowed", [] { return true; }, true},
        {"refused", [] { return false; }, false},
        {"failing", []() -> bool { throw rt::RuntimeError("broken"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            gui::Window window("MorvantaFE", nullptr);
            int asked = 0;
            window.onValidClose([&] {
                ++asked;
                return c.check();
            });
            gui::Timer timer(window, 1000, [] {});
            timer.start();
            window.showNormal();
            EXPECT_EQ(window.close(), c.closes);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(window.isClosed(), c.closes);
            // The window's timer stops only when the close goes through; after a refusal it keeps
            // running.
            EXPECT_EQ(timer.isActive(), !c.closes);
            if (!c.closes) {
                // The close box takes the same road.
                QWidget* w = topLevel("MorvantaFE");
                ASSERT_NE(w, nullptr);
                EXPECT_FALSE(w->close());
                EXPECT_EQ(asked, 2);
                EXPECT_TRUE(w->isVisible());
            }
        }
        // The window of this case has left its scope, but its widget may still await deletion.
        // Without this the next case could find the old widget under the same title.
        flushDeletes();
    }
}

TEST_F(Gui, InitOnceAfterFirstShowAndRightButtonInside) {
    gui::Window window(rt::W1252("Morvanta Tablero de Producción"), nullptr);
    int inits = 0, rights = 0;
    bool visibleAtInit = false;
    QWidget* w = topLevel(QString::fromUtf8("Morvanta Tablero de Producción"));
    ASSERT_NE(w, nullptr) << "the title reaches Qt as the same text";
    // The callback is set before the first show and must run once, with the window already
    // visible. The second showNormal must not run it again.
    window.onInit([&] {
        ++inits;
        visibleAtInit = w->isVisible();
    });
    window.onRightButtonDown([&] { ++rights; });
    window.showNormal();
    window.showNormal();
    EXPECT_EQ(inits, 1);
    EXPECT_TRUE(visibleAtInit);
    // The left button serves as the counter-check: only the right one may reach the handler.
    pressInside(w, Qt::LeftButton);
    EXPECT_EQ(rights, 0);
    pressInside(w, Qt::RightButton);
    EXPECT_EQ(rights, 1);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowSystemMenuHint);
}

// The title must match in full and in case: a shorter prefix and the lower-case form both miss,
// and a miss does not ask the validity check, so the count is 1 after three calls.
TEST_F(Gui, FindWindowByTitleAndClose) {
    gui::Window main("MorvantaFE", nullptr);
    gui::Window other("Morvanta Ip", nullptr);
    int checks = 0;
    main.onValidClose([&] {
        ++checks;
        return true;
    });
    EXPECT_FALSE(gui::closeWindowTitled("MorvantaF"));
    EXPECT_FALSE(gui::closeWindowTitled("morvantafe"));
    EXPECT_TRUE(gui::closeWindowTitled("MorvantaFE"));
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(main.isClosed());
    EXPECT_FALSE(other.isClosed());
    EXPECT_FALSE(gui::closeWindowTitled("MorvantaFE")) << "a closed window is gone";

    gui::Window accented(rt::W1252("Producción"), nullptr);
    EXPECT_TRUE(gui::closeWindowTitled(rt::W1252("Producción")));
    EXPECT_TRUE(accented.isClosed());
}

TEST_F(Gui, CloseFromATimerActionThenQuitEndsTheLoop) {
    // What a single-document run does from inside its timer action.
    gui::Window window("MorvantaFE", nullptr);
    bool trayEnded = false;
    window.onValidClose([&] {
        trayEnded = true;
        return true;
    });
    int ticks = 0;
    // Everything happens inside one tick: the window closes, the quit is requested, and the action
    // still runs to its last line. Closing the window also ends its timer, so the tick count stays
    // at 1.
    gui::Timer timer(window, 5, [&] {
        ++ticks;
        gui::processPendingOnce();
        EXPECT_TRUE(gui::closeWindowTitled("MorvantaFE"));
        gui::quit(0);
        gui::processPendingOnce();  // the loop ends only when control returns to it
        EXPECT_TRUE(window.isClosed());
    });
    timer.start();
    window.showNormal();
    EXPECT_EQ(app->run(window), 0);
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(trayEnded);
}

// A quit code belongs to one run: 3 is taken by the first and does not leak into the second, which
// returns 7. Quitting leaves the window open, so the loop can be started again until the window is
// closed.
TEST_F(Gui, QuitGivesItsCodeAlsoBeforeTheLoop) {
    gui::Window window("MorvantaFE", nullptr);
    window.showNormal();
    gui::quit(3);
    EXPECT_EQ(app->run(window), 3) << "a quit before the loop must not be lost";
    soon([] { gui::quit(7); });
    EXPECT_EQ(app->run(window), 7);
    EXPECT_FALSE(window.isClosed());
    window.close();
    EXPECT_EQ(app->run(window), 0) << "the loop of a closed window ends at once";
}

TEST_F(Gui, LettingGoOfTheWindowDuringItsLoopEndsIt) {
    auto window = std::make_shared<gui::Window>("MorvantaFE", nullptr);
    std::shared_ptr<gui::Timer> timer;
    // The action destroys the window whose loop is running, then the timer whose action is
    // executing. Both must survive this, and the loop must still return 0.
    timer = std::make_shared<gui::Timer>(*window, 5, [&] {
        window.reset();
        timer.reset();
    });
    timer->start();
    window->showNormal();
    // Refers to an object that the loop destroys, so it must not be used after run returns.
    gui::Window& w = *window;
    EXPECT_EQ(app->run(w), 0);
    EXPECT_EQ(window, nullptr);
    // The widget may still exist, waiting for its deletion, so a match is accepted as long as it
    // is hidden.
    EXPECT_EQ(topLevel("MorvantaFE") ? topLevel("MorvantaFE")->isVisible() : false, false);
}

TEST_F(Gui, TrayMenuItemEndsTheLoop) {
    auto icon = std::make_shared<gui::Icon>("MorvantaR.ICO");
    gui::Window window("MorvantaFE", icon);
    std::shared_ptr<gui::Tray> tray;
    int shownAt[2] = {-1, -1};
    // The first showNormal runs this callback, so the tray exists as soon as that call returns and
    // can be checked before the loop starts.
    window.onInit([&] {
        tray = std::make_shared<gui::Tray>(window, icon, "MorvantaFE");
        tray->onLeftClick([](int, int) { gui::showInformation("Left CLick"); });
        // Positions are given as row and column, so the vertical coordinate comes first: row is y
        // and column is x.
        tray->onRightClick([&](int row, int col) {
            shownAt[0] = row;
            shownAt[1] = col;
            tray->showMenu({{rt::W1252("Cerrar Aplicación"), [&] { window.close(); }}}, row, col);
        });
    });
    window.onRightButtonDown([&] { tray->setToolTip("Hola"); });
    window.onValidClose([&] {
        tray->end();
        return true;
    });
    window.showNormal();
    ASSERT_NE(tray, nullptr);
    QSystemTrayIcon* qtTray = trayOf("MorvantaFE");
    ASSERT_NE(qtTray, nullptr);
    EXPECT_EQ(qtTray->toolTip(), "MorvantaFE");
    pressInside(topLevel("MorvantaFE"), Qt::RightButton);
    EXPECT_EQ(tray->toolTip(), "Hola");
    EXPECT_EQ(qtTray->toolTip(), "Hola");

    QString chosen;
    // Zero-delay callbacks run in the order queued: the first activates the tray, which opens the
    // menu, and the second looks for it. This works only because showMenu returns while the menu
    // is still up.
    soon([&] { emit qtTray->activated(QSystemTrayIcon::Context); });
    soon([&] {
        auto* menu = dynamic_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the menu is up and the call has returned";
        ASSERT_EQ(menu->actions().size(), 1);
        chosen = menu->actions()[0]->text();
        // Triggering the item closes the window, whose validity check ends the tray, and the loop
        // then returns.
        menu->actions()[0]->trigger();
    });
    EXPECT_EQ(app->run(window), 0);
    EXPECT_EQ(chosen, QString::fromUtf8("Cerrar Aplicación"));
    const QPoint cursor = QCursor::pos();
    EXPECT_EQ(shownAt[0], cursor.y());
    EXPECT_EQ(shownAt[1], cursor.x());
    EXPECT_TRUE(window.isClosed());
    EXPECT_TRUE(tray->isEnded());
    EXPECT_FALSE(tray->isVisible());
}

TEST_F(Gui, InformationBoxDoesNotBlock) {
    gui::Window window("MorvantaFE", nullptr);
    bool rescued = false;
    // Should the box wait for a person, this closes it so that the test can report it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        rescued = true;
        for (QMessageBox* b : boxes()) b->close();
    });
    // The watchdog can fire only if showInformation dispatches messages while it waits. A call
    // that returns at once leaves rescued false.
    watchdog.start(2000);
    gui::showInformation("Left CLick");
    gui::showInformation(rt::W1252("Información"), "MorvantaFE");
    EXPECT_FALSE(rescued);
    watchdog.stop();

    auto shown = boxes();
    ASSERT_EQ(shown.size(), 2u);
    QStringList texts = {shown[0]->text(), shown[1]->text()};
    // Qt does not promise an order for its top-level widgets, so the texts are sorted before
    // comparing.
    texts.sort();
    EXPECT_EQ(texts, QStringList({QString::fromUtf8("Información"), "Left CLick"}));
    for (QMessageBox* b : shown) EXPECT_FALSE(b->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The loop goes on while the boxes are up, and closing them does not end it.
    int ticks = 0;
    // Tick 2 closes the boxes and tick 4 the window. Reaching 4 shows that the loop outlived the
    // last box.
    gui::Timer timer(window, 5, [&] {
        ++ticks;
        if (ticks == 2)
            for (QMessageBox* b : boxes()) b->close();
        if (ticks == 4) window.close();
    });
    timer.start();
    window.showNormal();
    EXPECT_EQ(app->run(window), 0);
    EXPECT_EQ(ticks, 4);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Gui, TrayWithoutNotificationAreaIsHarmless) {
    gui::Window window("MorvantaFE", nullptr);
    gui::Tray tray(window, nullptr, "MorvantaFE");
    // Whether a notification area exists depends on the machine, so visibility is checked only
    // where there is none.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(tray.isVisible());
    }
    tray.setToolTip("Hola");
    EXPECT_EQ(tray.toolTip(), "Hola");
    tray.showMenu({{"x", nullptr}}, 0, 0);
    // The menu may have opened even without a tray; closing it keeps the popup from lingering.
    if (auto* popup = QApplication::activePopupWidget()) popup->close();
    // Ending twice must be harmless, and so must setting the tip afterwards.
    tray.end();
    tray.end();
    tray.setToolTip("MorvantaFE");
    EXPECT_TRUE(tray.isEnded());
    EXPECT_FALSE(tray.isVisible());
}

TEST_F(Gui, IconFromFileOrEmpty) {
    TempDir dir;
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const std::string png = (dir.path() / "MorvantaR.png").string();
    const std::string ico = (dir.path() / "MorvantaR.ICO").string();
    ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
    ASSERT_TRUE(image.save(QString::fromStdString(ico), "ICO"));
    testsupport::writeFile(dir.path() / "broken.ico", "not an icon");
    const std::string sizes = (dir.path() / "sizes.ico").string();
    testsupport::writeFile(sizes, icoFile({16, 32, 48}));

    // The size count tells whether all images of a file were read: the hand-built file holds
    // three, and a missing file, a broken one or a directory gives an empty icon with none.
    struct Case {
        std::string path;
        bool empty;
        int sizes;
    } cases[] = {
        {png, false, 1},
        {ico, false, 1},
        {sizes, false, 3},
        {(dir.path() / "missing.ico").string(), true, 0},
        {(dir.path() / "broken.ico").string(), true, 0},
        {dir.path().string(), true, 0},
    };
    for (const Case& c : cases) {
        {
            auto icon = std::make_shared<gui::Icon>(c.path);
            EXPECT_EQ(icon->isEmpty(), c.empty) << c.path;
            gui::Window window("MorvantaFE", icon);
            gui::Tray tray(window, icon, "MorvantaFE");
            QWidget* w = topLevel("MorvantaFE");
            ASSERT_NE(w, nullptr);
            // Without an icon of its own a window shows the application's.
            EXPECT_EQ(w->windowIcon().cacheKey() == QApplication::windowIcon().cacheKey(), c.empty) << c.path;
            EXPECT_EQ(trayOf("MorvantaFE")->icon().isNull(), c.empty) << c.path;
            EXPECT_EQ(trayOf("MorvantaFE")->icon().availableSizes().size(), c.sizes) << c.path;
        }
        flushDeletes();
    }
}

TEST_F(Gui, EndProcessWhileObjectsAreAlive) {
    // This style starts the child by running the test program anew instead of continuing from a
    // bare fork, which matters once Qt may have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Static objects are reachable from the timer's lambda without a capture and are still alive
    // when the process ends. Exit code 3 proves that endProcess ended it from inside the action;
    // had the loop returned, the code would be 1.
    EXPECT_EXIT(
        {
            auto icon = std::make_shared<gui::Icon>("missing.ico");
            static auto window = std::make_shared<gui::Window>("MorvantaFE", icon);
            static auto tray = std::make_shared<gui::Tray>(*window, icon, "MorvantaFE");
            static auto timer = std::make_shared<gui::Timer>(*window, 5, [] {
                gui::closeWindowTitled("MorvantaFE");
                gui::quit(0);
                gui::endProcess(3);
            });
            timer->start();
            window->showNormal();
            app->run(*window);
            std::exit(1);
        },
        ::testing::ExitedWithCode(3), "");
}
