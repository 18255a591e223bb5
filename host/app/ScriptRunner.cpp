/*
 * Runs the parsed script inside the Qt event loop. For each line, Begin builds a Poll: a function
 * that a 50 ms timer calls through Tick until it returns true. Next prints the line, sets a
 * deadline with Limit, and begins it; once a poll finishes, Next moves on to the following line. A
 * line fails when its poll throws, when the StreamMessages gathered an error during it, or when
 * the deadline passes. Fail then closes any open modal dialogs, and Finish reports the status once
 * through the callback given to Start.
 */
#include "ScriptRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QSpinBox>
#include <QTreeWidget>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <filesystem>
#include <sstream>

#include "platform/Text.h"

namespace modelhost {

namespace {

using zelvanto::platform::SameText;

// These limits match the seconds written into the matching timeout messages below.
constexpr double LineLimitSeconds = 120;
constexpr double DialogLimitSeconds = 30;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string SecondsText(double seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

// The whole text must be a non-negative number: "2.5" gives 2.5, while "2s", "" and "-1" raise a
// ScriptFailure.
double Seconds(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size() && value >= 0) return value;
    } catch (const std::exception&) {
    }
    throw ScriptFailure("not a number of seconds: " + Quoted(text));
}

std::string Text(const QString& text) {
    return text.toStdString();
}

// "title": text, of a dialog.
std::string Describe(QWidget* dialog) {
    std::string described = Quoted(Text(dialog->windowTitle()));
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) described += ": " + Text(box->text());
    return described;
}

// The field is found by object name among the dialog's descendants. The value is everything after
// the first '=', so a value may itself contain '='.
void SetField(QWidget* dialog, const std::string& assignment) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos)
        throw ScriptFailure("a field is given as NAME=VALUE, not " + Quoted(assignment));
    const std::string name = assignment.substr(0, equals);
    const QString value = QString::fromStdString(assignment.substr(equals + 1));
    auto* field = dialog->findChild<QWidget*>(QString::fromStdString(name));
    if (!field) throw ScriptFailure("the dialog has no field " + Quoted(name));
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setText(value);
    } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
        // A combo box takes an item with exactly that text first. An editable combo box falls back
        // to the typed text; any other fails.
        const int index = combo->findText(value);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else if (combo->isEditable())
            combo->setCurrentText(value);
        else
            throw ScriptFailure(Quoted(name) + " offers no " + Quoted(Text(value)));
    } else if (auto* check = qobject_cast<QAbstractButton*>(field); check && check->isCheckable()) {
        // Only "true", "1" and "yes" check the button; any other value unchecks it.
        check->setChecked(value == "true" || value == "1" || value == "yes");
    } else if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        // Text that is not a number sets the spin box to 0.
        spin->setValue(value.toInt());
    } else {
        throw ScriptFailure("the field " + Quoted(name) + " cannot be filled in");
    }
}

// The button of `where` with that object name or shown text ("&" marks aside); `what`
// names `where` in the failure.
QAbstractButton* FindButton(QWidget* where, const std::string& wanted, const std::string& what) {
    std::string offered;
    // Buttons are taken in findChildren order; the first visible, non-checkable button with text
    // that matches wins.
    for (QAbstractButton* button : where->findChildren<QAbstractButton*>()) {
        // Check boxes and radio buttons are fields, not answers.
        if (!button->isVisibleTo(where) || button->text().isEmpty() || button->isCheckable())
            continue;
        const std::string text = PlainText(Text(button->text()));
        // The object name must match exactly, while the shown text is compared case-insensitively
        // with the '&' marks removed through PlainText.
        if (Text(button->objectName()) == wanted || SameText(text, PlainText(wanted))) {
            // A matching disabled button fails the line rather than letting the search go on to
            // another button.
            if (!button->isEnabled())
                throw ScriptFailure("the button " + Quoted(wanted) + " is disabled");
            return button;
        }
        offered += (offered.empty() ? "" : ", ") + Quoted(text);
    }
    throw ScriptFailure("the " + what + " has no button " + Quoted(wanted) + " (it offers " +
                        offered + ")");
}

bool FinalStatus(const std::string& status) {
    return status.starts_with("Finished") || status.starts_with("Error");
}

// Reads the column headed "Status" in the first top-level row. No such column, or an empty list,
// gives nothing.
std::optional<std::string> StatusOf(QTreeWidget* list) {
    const QTreeWidgetItem* header = list->headerItem();
    for (int column = 0; header && column < list->columnCount(); ++column)
        if (SameText(Text(header->text(column)), "Status")) {
            if (list->topLevelItemCount() == 0) return std::nullopt;
            return Text(list->topLevelItem(0)->text(column));
        }
    return std::nullopt;
}

// A page has loaded when it is not loading and shows the address it last committed, so that
// a navigation asked for but not yet begun does not count.
bool Loaded(QWebEnginePage& page) {
    const QUrl url = page.url();
    // about:blank and an empty address count as not loaded.
    if (page.isLoading() || url.isEmpty() || url == QUrl("about:blank")) return false;
    const QWebEngineHistoryItem current = page.history()->currentItem();
    return current.isValid() && current.url() == url;
}

}  // namespace

ScriptRunner::ScriptRunner(MainWindow& window, ModelHost& host, StreamMessages& messages,
                           std::vector<ScriptLine> lines, std::string scriptName, std::ostream& out,
                           std::ostream& err)
    : window_(window),
      host_(host),
      messages_(messages),
      lines_(std::move(lines)),
      scriptName_(std::move(scriptName)),
      out_(out),
      err_(err) {
    // Every 50 ms the timer runs Tick, which polls the current line.
    timer_.setInterval(50);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
}

ScriptRunner::~ScriptRunner() {
    timer_.stop();
}

// The first line begins from the event loop on its first turn, not inside Start.
void ScriptRunner::Start(std::function<void(int)> finished) {
    finished_ = std::move(finished);
    QTimer::singleShot(0, &timer_, [this] { Next(); });
}

void ScriptRunner::Next() {
    if (!Running()) return;
    if (current_ >= lines_.size()) return Finish(0);
    const ScriptLine& line = lines_[current_];
    out_ << "model-host: line " << line.number << ": " << line.text << std::endl;
    // Set before Begin, so a command that sets its own limit in Begin (answer, the waits) replaces
    // this one.
    Limit(LineLimitSeconds, [] { return "the line did not end within 120 seconds"; });
    try {
        poll_ = Begin(line);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    // Begin gives no poll only for quit, which ends the script with status 0.
    if (!poll_) return Finish(0);  // quit
    timer_.start();
    // The first tick runs at once instead of after the first 50 ms interval.
    QTimer::singleShot(0, &timer_, [this] { Tick(); });
}

void ScriptRunner::Tick() {
    // busy_ keeps the poll from being called again while an earlier call has not returned, since a
    // nested event loop can fire the timer.
    if (!Running() || busy_ || !poll_) return;
    busy_ = true;
    bool done = false;
    std::string failure;
    try {
        done = poll_();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    busy_ = false;
    // What the host told as an error while the line ran says best what went wrong.
    const std::vector<std::string> errors = messages_.TakeErrors();
    // An error the host told while the line ran takes the place of the poll's own exception
    // message.
    if (!errors.empty()) failure = errors.front();
    if (!failure.empty()) return Fail(failure);
    if (done) {
        poll_ = nullptr;
        timer_.stop();
        // The next line begins on a later turn of the event loop, not inside this tick.
        ++current_;
        QTimer::singleShot(0, &timer_, [this] { Next(); });
    } else if (Clock::now() > deadline_) {
        Fail(timeoutReason_());
    }
}

void ScriptRunner::Limit(double seconds, std::function<std::string()> why) {
    // The seconds are turned into whole milliseconds, so 2.5 gives 2500 ms from now.
    deadline_ = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    timeoutReason_ = std::move(why);
}

void ScriptRunner::Fail(const std::string& reason) {
    // Line number 0 is reported when the failure comes after the last line.
    const int number = current_ < lines_.size() ? lines_[current_].number : 0;
    err_ << scriptName_ << ":" << number << ": " << reason << std::endl;
    // Dialogs left open would keep their event loops running: they are closed, unanswered.
    for (int i = 0; i < 20; ++i) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        err_ << "model-host: closing the unanswered dialog " << Describe(modal) << std::endl;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    Finish(1);
}

void ScriptRunner::Finish(int status) {
    timer_.stop();
    poll_ = nullptr;
    // The callback is moved out and cleared first, so a second Finish reports nothing and the
    // status is told only once.
    auto finished = std::move(finished_);
    finished_ = nullptr;
    if (finished) finished(status);
}

ScriptRunner::Poll ScriptRunner::Begin(const ScriptLine& line) {
    const std::string& c = line.command;
    // The order of checks does not matter, because ParseScript already allows only known commands.
    if (c == "quit") return nullptr;
    if (c == "open") return Open(line);
    if (c == "close") return Act([this] { window_.CloseModel(); });
    if (c == "select") return Select(line);
    if (c == "click") return Click(line);
    if (c == "answer") return Answer(line);
    if (c == "press") return Press(line);
    if (c == "close-window") return CloseWindow(line);
    if (c == "show-window") return ShowWindow(line);
    if (c == "wait-status") return WaitStatus(line);
    if (c == "wait-tab") return WaitTab(line);
    if (c == "wait-page") return WaitPage(line);
    if (c == "wait") return Wait(line);
    if (c == "screenshot") return Screenshot(line);
    throw ScriptFailure("unknown command " + Quoted(c));
}

ScriptRunner::Poll ScriptRunner::Act(std::function<void()> action) {
    // Shared between the posted action and the poll, since either may run first.
    struct State {
        bool ended = false;
        std::string failure;
        QPointer<QWidget> modalBefore;
    };
    auto state = std::make_shared<State>();
    state->modalBefore = QApplication::activeModalWidget();
    // The action runs from a zero timer, not inside the poll, so a dialog it opens with its own
    // event loop does not block Tick.
    QTimer::singleShot(0, &timer_, [state, action = std::move(action)] {
        try {
            action();
        } catch (const std::exception& e) {
            state->failure = e.what();
        }
        state->ended = true;
    });
    // The line ends once the action has returned, or as soon as a modal widget other than the one
    // active before it appears. The action is then still inside that dialog's loop, and the next
    // line (for example answer) can deal with the dialog.
    return [state] {
        if (!state->failure.empty()) throw ScriptFailure(state->failure);
        if (state->ended) return true;
        QWidget* modal = QApplication::activeModalWidget();
        return modal && modal != state->modalBefore;
    };
}

ScriptRunner::Poll ScriptRunner::Open(const ScriptLine& line) {
    const std::filesystem::path file = line.arguments[0];
    // A model that fails to open is told as a failure of this line.
    return Act([this, file] {
        if (!window_.OpenModel(file))
            throw ScriptFailure("the model " + Quoted(file.string()) + " could not be opened");
    });
}

ScriptRunner::Poll ScriptRunner::Select(const ScriptLine& line) {
    const std::string path = line.arguments[0];
    return Act([this, path] {
        if (!host_.ModelOpen()) throw ScriptFailure("no model is open");
        // The path is split on slashes into package names, starting from a root package.
        if (!window_.Browser().SelectPackagePath(SplitPath(path)))
            throw ScriptFailure("the model has no package " + Quoted(path));
    });
}

ScriptRunner::Poll ScriptRunner::Click(const ScriptLine& line) {
    // The first part of the path picks the menu location, and it is removed before the rest is
    // looked up in that menu.
    std::vector<std::string> path = SplitPath(line.arguments[0]);
    std::string_view location;
    if (!path.empty() && path.front() == "Extensions")
        location = MainMenuLocation;
    else if (!path.empty() && path.front() == "Browser")
        location = BrowserLocation;
    else
        throw ScriptFailure("a menu path begins with Extensions or Browser, not " +
                            Quoted(line.arguments[0]));
    path.erase(path.begin());
    return Act([this, location, path] {
        AddinMenu menu = host_.Menu(location);
        const MenuEntry item = menu.Find(path);
        // A failure in the add-in is told by the host as an error, and Tick then picks it up from
        // the messages.
        host_.Click(menu, item);
    });
}

ScriptRunner::Poll ScriptRunner::Answer(const ScriptLine& line) {
    struct State {
        QPointer<QWidget> dialog;
        Poll click;
    };
    auto state = std::make_shared<State>();
    Limit(DialogLimitSeconds, [] { return "no dialog appeared within 30 seconds"; });
    // Until a dialog appears, each tick returns false under the 30-second limit. Once one is
    // active, its fields are filled, the button is found, the limit is reset to 120 seconds, and
    // from then on ticks return the result of an Act that clicks the button.
    return [this, state, line] {
        if (state->click) return state->click();
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return false;
        state->dialog = modal;
        out_ << "model-host: answering the dialog " << Describe(modal) << std::endl;
        for (std::size_t i = 1; i < line.arguments.size(); ++i) SetField(modal, line.arguments[i]);
        QPointer<QAbstractButton> button = FindButton(modal, line.arguments[0], "dialog");
        Limit(LineLimitSeconds, [] { return "the answer did not end within 120 seconds"; });
        // The button is held by a QPointer, so a button destroyed before the click runs is not
        // touched.
        state->click = Act([button] {
            if (button) button->click();
        });
        return false;
    };
}

ScriptRunner::Poll ScriptRunner::Press(const ScriptLine& line) {
    const std::string& name = line.arguments[0];
    // An add-in window is preferred. Otherwise ShowTab makes the tab current so its page is shown.
    QWidget* where = window_.AddinWindow(name);
    if (!where && window_.ShowTab(name)) where = window_.TabPage(name);
    if (!where || !where->isVisible())
        throw ScriptFailure("no add-in window or tab " + Quoted(name) + " is shown");
    // The window and button are found when the line begins, so a missing or disabled button fails
    // the line at once.
    QPointer<QAbstractButton> button =
        FindButton(where, line.arguments[1], "window " + Quoted(name));
    return Act([button] {
        if (button) button->click();
    });
}

ScriptRunner::Poll ScriptRunner::CloseWindow(const ScriptLine& line) {
    const std::string name = line.arguments[0];
    return Act([this, name] {
        if (!window_.CloseAddinWindow(name))
            throw ScriptFailure("no add-in window " + Quoted(name) + " is shown");
    });
}

ScriptRunner::Poll ScriptRunner::ShowWindow(const ScriptLine& line) {
    const std::string name = line.arguments[0];
    return Act([this, name] {
        if (!window_.ShowAddinWindow(name))
            throw ScriptFailure("there is no add-in window " + Quoted(name));
    });
}

std::optional<std::string> ScriptRunner::NewestJobStatus() const {
    for (QWidget* window : window_.AddinWindows()) {
        QList<QTreeWidget*> lists = window->findChildren<QTreeWidget*>();
        // The window itself is checked before its descendants when it is a tree widget.
        if (auto* own = qobject_cast<QTreeWidget*>(window)) lists.prepend(own);
        for (QTreeWidget* list : lists)
            if (auto status = StatusOf(list)) return status;
    }
    return std::nullopt;
}

ScriptRunner::Poll ScriptRunner::WaitStatus(const ScriptLine& line) {
    const std::string wanted = line.arguments[0];
    const double seconds = Seconds(line.arguments[1]);
    Limit(seconds, [this, wanted, seconds] {
        const auto status = NewestJobStatus();
        return "after " + SecondsText(seconds) + " seconds " +
               (status ? "the newest job's status is " + Quoted(*status) : "no job is listed") +
               ", not " + Quoted(wanted);
    });
    return [this, wanted] {
        const auto status = NewestJobStatus();
        if (!status) return false;
        // The status need only begin with the wanted text, so "Finished" matches a status that
        // begins with "Finished".
        if (status->starts_with(wanted)) {
            out_ << "model-host: job status: " << *status << std::endl;
            return true;
        }
        // A status that begins with Finished or Error but does not match ends the wait at once,
        // without waiting out the time.
        if (FinalStatus(*status))
            throw ScriptFailure("the job ended with the status " + Quoted(*status) + ", not " +
                                Quoted(wanted));
        return false;
    };
}

ScriptRunner::Poll ScriptRunner::WaitTab(const ScriptLine& line) {
    const std::string name = line.arguments[0];
    const double seconds = Seconds(line.arguments[1]);
    Limit(seconds, [name] { return "the tab " + Quoted(name) + " did not open"; });
    return [this, name] {
        // The tab must be reported open by the repository and must also have a page in the window.
        if (host_.Repo().DoIsTabOpen(name) <= 0 || !window_.TabPage(name)) return false;
        out_ << "model-host: tab open: " << name << std::endl;
        return true;
    };
}

ScriptRunner::Poll ScriptRunner::WaitPage(const ScriptLine& line) {
    const std::string name = line.arguments[0];
    const double seconds = Seconds(line.arguments[1]);
    Limit(seconds, [this, name, seconds] {
        return "after " + SecondsText(seconds) + " seconds " +
               (window_.TabPage(name) ? "the tab " + Quoted(name) + " shows no loaded page"
                                      : "the tab " + Quoted(name) + " is not open");
    });
    return [this, name] {
        QWidget* tab = window_.TabPage(name);
        if (!tab) return false;
        // Any web page inside the tab that has loaded ends the wait; its address and title are
        // printed.
        for (QWebEnginePage* page : tab->findChildren<QWebEnginePage*>()) {
            if (!Loaded(*page)) continue;
            out_ << "model-host: page loaded in " << name << ": " << Text(page->url().toString())
                 << " " << Quoted(Text(page->title())) << std::endl;
            return true;
        }
        return false;
    };
}

ScriptRunner::Poll ScriptRunner::Wait(const ScriptLine& line) {
    const double seconds = Seconds(line.arguments[0]);
    const auto until =
        Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    // The limit lies 10 seconds past the wait, so the deadline never fails a wait that runs
    // normally.
    Limit(seconds + 10, [] { return "the wait did not end"; });
    return [until] { return Clock::now() >= until; };
}

ScriptRunner::Poll ScriptRunner::Screenshot(const ScriptLine& line) {
    const std::vector<std::string>& a = line.arguments;
    // The command allows 1 to 3 arguments, but two is never valid: a kind needs a name after it.
    if (a.size() == 2) throw ScriptFailure("screenshot FILE takes \"window NAME\" or \"tab NAME\"");
    // The target is held by a QPointer, so a widget destroyed before the grab fails the line
    // instead of being used.
    QPointer<QWidget> target = &window_;
    if (a.size() == 3) {
        if (a[1] == "window") {
            target = window_.AddinWindowFrame(a[2]);
            if (!target || !target->isVisible())
                throw ScriptFailure("no add-in window " + Quoted(a[2]) + " is shown");
        } else if (a[1] == "tab") {
            if (!window_.ShowTab(a[2])) throw ScriptFailure("no tab " + Quoted(a[2]) + " is open");
            target = window_.TabPage(a[2]);
        } else {
            throw ScriptFailure("a screenshot is of a window or a tab, not " + Quoted(a[1]));
        }
    }
    const std::string file = a[0];
    // On the next turn of the event loop, once a tab made current has been laid out.
    return [this, target, file] {
        if (!target) throw ScriptFailure("what the screenshot was of has gone");
        const QFileInfo info(QString::fromStdString(file));
        // Missing folders on the way to the file are created first.
        QDir().mkpath(info.absolutePath());
        if (!target->grab().save(info.absoluteFilePath(), "PNG"))
            throw ScriptFailure("the screenshot could not be saved as " + Quoted(file));
        out_ << "model-host: saved " << file << std::endl;
        return true;
    };
}

}  // namespace modelhost
