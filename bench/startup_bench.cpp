// Start-up to the splash screen on screen: the six windows created and the
// splash exposed, in this process and in a whole new process.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_windows.h"
#include "app/splashform.h"
#include "platform/user_settings_store.h"

namespace {

constexpr const char* kChildFlag = "--start-once";

// Starts as the program does and returns once the splash is on screen; the
// other windows, built right after that, are not waited for.
void startToSplash(rv2::SettingsStore& store, Dialogs& dialogs) {
    AppWindows windows(store, dialogs, [] {});
    windows.showSplash({});
    while (!windows.splashForm()->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

void WindowsToSplash(benchmark::State& state) {
    std::unique_ptr<rv2::SettingsStore> store = rv2::userSettingsStore();
    QtDialogs dialogs;
    for (auto _ : state) {
        startToSplash(*store, dialogs);
    }
}
BENCHMARK(WindowsToSplash)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading the program, the toolkit and its platform plugin included.
void ProcessStartToSplash(benchmark::State& state) {
    const QString self = QCoreApplication::applicationFilePath();
    for (auto _ : state) {
        if (QProcess::execute(self, {QString::fromLatin1(kChildFlag)}) != 0) {
            state.SkipWithError("the child process failed");
            break;
        }
    }
}
BENCHMARK(ProcessStartToSplash)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: a minimal Qt Widgets program's first window, run the same way.
void MinimalWindowProcess(benchmark::State& state) {
    const QString floor =
        QCoreApplication::applicationDirPath() + QStringLiteral("/minimal_window");
    for (auto _ : state) {
        if (QProcess::execute(floor, {}) != 0) {
            state.SkipWithError("the minimal program failed");
            break;
        }
    }
}
BENCHMARK(MinimalWindowProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Off screen unless a display is at hand, so the benchmark also runs headless.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A settings folder of its own, so that no user settings are read.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());

    QApplication application(argc, argv);
    AppWindows::setUpApplication();
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) {
        std::unique_ptr<rv2::SettingsStore> store = rv2::userSettingsStore();
        QtDialogs dialogs;
        startToSplash(*store, dialogs);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
