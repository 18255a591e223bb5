// The job-list tab with a 5,000-job answer from the reference service, each side measured in
// the same run, best of several interleaved rounds:
// - a refresh (configuration and job-list requests, parse, rows) against parsing the same bytes
//   with pugixml and filling a bare list widget with the same texts (goal: at most 2);
// - sorting the rows by "Warnings" against sorting a bare list widget by integers held in its
//   rows (goal: at most 3).
// The service answers uncompressed for the goal: on loopback its gzip alone costs more than the
// whole transfer. The refresh with a compressed answer is printed beside it.
// Run with QT_QPA_PLATFORM=offscreen.
#include <pugixml.hpp>

#include <QApplication>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>

#include "JobListEndpoints.h"
#include "ReferenceService.h"
#include "platform/http/HttpClient.h"
#include "service/Settings.h"
#include "ui/ImageList.h"
#include "ui/JobListForm.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Jobs = 5000;
constexpr int Rounds = 7;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

template <class Work>
double Timed(Work&& work) {
    const auto start = Clock::now();
    work();
    return Seconds(Clock::now() - start);
}

std::vector<refservice::ListedJob> ManyJobs() {
    std::mt19937 random(7);
    std::vector<refservice::ListedJob> jobs;
    for (int i = 0; i < Jobs; ++i) {
        refservice::ListedJob job;
        const std::string n = std::to_string(i);
        job.SubPath = "Owner " + std::to_string(i % 40) + "/Model " + n;
        job.RunDate = "2024-01-" + std::to_string(10 + i % 19) + "T10:" + std::to_string(i % 60);
        job.RunDateFormatted =
            std::to_string(10 + i % 19) + "-01-2024 10:" + std::to_string(i % 60);
        job.WarningCount = std::to_string(random() % 500);
        job.ErrorCount = std::to_string(random() % 50);
        job.Version = "2024." + std::to_string(i % 4);
        job.ProcessingMode = i % 2 ? "Publish" : "Validate";
        job.JobId = "job-" + n;
        job.Build = "b-" + std::to_string(i % 97);
        job.User = "user";
        job.Owner = "Tessivar";
        job.ReleaseName = "Release 2024." + std::to_string(i % 4);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

// ---- the bare side -----------------------------------------------------------------------

QString Child(const pugi::xml_node& job, const char* name) {
    return QString::fromUtf8(job.child(name).child_value());
}

void BareFill(const std::string& body, QTreeWidget& list) {
    pugi::xml_document document;
    document.load_buffer(body.data(), body.size());
    list.clear();
    QList<QTreeWidgetItem*> rows;
    for (const pugi::xpath_node& node : document.select_nodes("/*/job")) {
        const pugi::xml_node job = node.node();
        auto row = std::make_unique<QTreeWidgetItem>(
            QStringList{Child(job, "subpath"),
                        QString::fromUtf8(job.child("run-date").attribute("formatted").value()),
                        Child(job, "warning-count"), Child(job, "error-count"),
                        Child(job, "version"), Child(job, "processingmode"), Child(job, "job-id"),
                        Child(job, "build"), Child(job, "user"), Child(job, "owner")});
        rows.append(row.release());  // the list owns its rows
    }
    list.addTopLevelItems(rows);
}

// A row with the same texts that sorts by an integer it holds.
class TIntegerRow : public QTreeWidgetItem {
  public:
    TIntegerRow(const QStringList& texts, int value) : QTreeWidgetItem(texts), FValue(value) {}
    bool operator<(const QTreeWidgetItem& other) const override {
        return FValue < static_cast<const TIntegerRow&>(other).FValue;
    }

  private:
    int FValue;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    try {
        zelvanto::InitializeImageList();
        refservice::Scenario scenario = refservice::Scenario::Default();
        scenario.Authorities = {"JOB-LIST-ALL"};
        scenario.Faults["job-list"].Uncompressed = true;
        const auto jobs = ManyJobs();
        scenario.RawJobList = refservice::JobListEndpoints::Render(scenario, jobs);
        refservice::ReferenceService service(scenario);
        service.Start();
        zelvanto::ZelvantoSettings = std::make_unique<zelvanto::TSettings>();
        zelvanto::ZelvantoSettings->SetZelvantoURL(service.BaseUrl());
        zelvanto::ZelvantoSettings->SetUsername("user");
        zelvanto::ZelvantoSettings->SetPassword("secret");

        auto control = zelvanto::CreateWindowControl<zelvanto::TJobListFrm>();
        auto* form = static_cast<zelvanto::TJobListFrm*>(control.As<zelvanto::IJobListFrm>().Get());
        const std::string body = *scenario.RawJobList;
        QTreeWidget bare;
        bare.setColumnCount(10);

        double refresh = 1e9, fill = 1e9;
        for (int round = 0; round < Rounds; ++round) {
            refresh = std::min(refresh, Timed([&] { form->RefreshList(); }));
            fill = std::min(fill, Timed([&] { BareFill(body, bare); }));
        }
        if (form->JobListView->topLevelItemCount() != Jobs || bare.topLevelItemCount() != Jobs)
            throw std::runtime_error("not every job was listed");
        service.ChangeScenario([](refservice::Scenario& s) { s.Faults.clear(); });
        double compressed = 1e9;
        for (int round = 0; round < Rounds; ++round)
            compressed = std::min(compressed, Timed([&] { form->RefreshList(); }));

        QTreeWidget integers;
        integers.setColumnCount(10);
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < bare.topLevelItemCount(); ++i) {
            QStringList texts;
            for (int column = 0; column < 10; ++column)
                texts.append(bare.topLevelItem(i)->text(column));
            rows.append(std::make_unique<TIntegerRow>(texts, texts[2].toInt()).release());
        }
        integers.addTopLevelItems(rows);
        double sort = 1e9, bareSort = 1e9;
        Qt::SortOrder order = Qt::DescendingOrder;
        for (int round = 0; round < Rounds; ++round) {
            // each click turns the direction, as the bare sort's order does
            sort = std::min(sort, Timed([&] { form->JobListViewColumnClick(2); }));
            bareSort = std::min(bareSort, Timed([&] { integers.sortItems(2, order); }));
            order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        }

        std::printf(
            "refresh with %d jobs: %.1f ms, parse + bare list fill %.1f ms, ratio %.2f (goal <= "
            "2)\n",
            Jobs, refresh * 1000, fill * 1000, refresh / fill);
        std::printf("  the same refresh with a gzip-compressed answer: %.1f ms, ratio %.2f\n",
                    compressed * 1000, compressed / fill);
        std::printf(
            "sort %d rows by Warnings: %.1f ms, bare list by integers %.1f ms, ratio %.2f (goal <= "
            "3)\n",
            Jobs, sort * 1000, bareSort * 1000, sort / bareSort);
        control.Reset();
        zelvanto::ZelvantoSettings.reset();
        zelvanto::FinalizeImageList();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench: " << error.what() << "\n";
        return 1;
    }
}
