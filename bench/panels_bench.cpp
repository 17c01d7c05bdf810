// The Tiberian Sun panel on a generated battle.ini of 100,000 campaigns: one
// keystroke in the name box (completion and the name-change read) and opening
// the panel (listing every campaign into the name box).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "campaign/battle_panel.h"
#include "campaign/campaign_name_box.h"
#include "campaign/map_open_dialog.h"
#include "generated_campaigns.h"
#include "platform/system_filesystem.h"
#include "ui/dialogs.h"

namespace {

constexpr int kCampaigns = 100000;

// A workspace with the generated battle.ini and a panel on it.
class PanelOnLargeFile {
public:
    PanelOnLargeFile() : mapOpenDialog_(dialogs_) {
        std::ofstream(folder_.filePath("battle.ini").toStdString(), std::ios::binary)
            << generatedCampaignFile(kCampaigns);
        const PanelServices services{
            rv2::systemFileSystem(), dialogs_, mapOpenDialog_,
            [this] { return folder_.filePath("bench.rv"); },
            [this](const std::function<rv2::Status()>& handler) { failed_ = !handler().ok(); }};
        panel_ = std::make_unique<BattlePanel>(services, nullptr, [] { return rv2::Status(); });
    }

    BattlePanel& panel() { return *panel_; }
    bool failed() const { return failed_; }

    // One key press in the name box, as the user types it.
    void press(Qt::Key key, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(panel_->nameBox()->lineEdit(), &event);
    }

private:
    QTemporaryDir folder_;
    QtDialogs dialogs_;
    MapOpenDialog mapOpenDialog_;
    std::unique_ptr<BattlePanel> panel_;
    bool failed_ = false;
};

// The last character of "CAMPAIGN99999": the completion scans to the end of
// the list and the read finds a section near the end of the file.
void NameBoxKeystroke(benchmark::State& state) {
    PanelOnLargeFile workspace;
    if (!workspace.panel().open().ok()) {
        state.SkipWithError("the panel did not open");
        return;
    }
    for (const QChar character : QStringLiteral("CAMPAIGN9999")) {
        workspace.press(Qt::Key_unknown, QString(character));
    }
    for (auto _ : state) {
        workspace.press(Qt::Key_9, QStringLiteral("9"));
        state.PauseTiming();
        workspace.press(Qt::Key_Backspace, QString());
        state.ResumeTiming();
    }
    if (workspace.failed() || workspace.panel().campaignName() != "CAMPAIGN9999") {
        state.SkipWithError("the name change failed");
    }
}
BENCHMARK(NameBoxKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

void OpenPanel(benchmark::State& state) {
    PanelOnLargeFile workspace;
    for (auto _ : state) {
        if (!workspace.panel().open().ok()) {
            state.SkipWithError("the panel did not open");
            break;
        }
    }
}
BENCHMARK(OpenPanel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
