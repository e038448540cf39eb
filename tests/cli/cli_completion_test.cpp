// The completion scripts that `shifterctl completion` prints offer every command, option and
// value, written out here as a user would expect them, and what fits where the cursor is: bash's
// completion function is called as bash calls it on a tab, with the words of the command line;
// fish is asked what it would complete; zsh reads its script without an error. The adapters come
// from `shifterctl list`, which here is shifterctl over the simulated adapter ("sim:0"); the files
// from the folder the shell runs in.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "cli_under_test.h"

namespace {

const QStringList FILES{"backup.json", "recording.json"};

// Calls the function that `complete -p` names for shifterctl with the words it is given, the
// last the one being completed, and prints what it offers.
constexpr const char* BASH_DRIVER = R"(
source "$1"; shift
[[ $(complete -p shifterctl) =~ -F\ ([^ ]+) ]] || exit 3
function=${BASH_REMATCH[1]}
COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
"$function" shifterctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

// What fish would offer for the command line, without the descriptions.
constexpr const char* FISH_DRIVER = R"(
source $argv[1]
complete -C $argv[2] | cut -f 1
)";

// The words bash hands a completion function for a command line: split at spaces, and at '='
// too, which is a word of its own.
QStringList bashWords(const QString& line) {
    QStringList words;
    for (const QString& token : line.split(u' ')) {
        const QStringList parts = token.split(u'=');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) words << QStringLiteral("=");
            if (!parts[i].isEmpty() || parts.size() == 1) words << parts[i];
        }
    }
    return words;
}

// The options every command takes, and that may come before a command.
const QStringList GLOBAL_OPTIONS{"--device", "--help",    "--json",   "--quiet",
                                 "--serial", "--verbose", "--version"};

// What a completion offers after each command: its own options (the global ones come on top)
// and its arguments, sorted as the completions are.
struct CommandCompletion {
    const char* name = nullptr;
    QStringList options = {};
    QStringList arguments = {};
};

const QStringList LINE_NAMES{"gear-down=", "gear-up=", "left=", "right=", "seq-down=", "seq-up="};

const std::vector<CommandCompletion> COMMAND_COMPLETIONS{
    {"autocal", {}, {}},
    {"calibrate", {"--dry-run", "--engage", "--force", "--from", "--record", "--yes"}, {}},
    {"completion", {}, {"bash", "fish", "zsh"}},
    {"doctor", {}, {}},
    {"info", {}, {}},
    {"list", {}, {}},
    {"load", {"--dry-run"}, FILES},
    {"model", {}, {"g25", "g27", "g29"}},
    {"monitor", {"--changes", "--seconds", "--timestamps"}, {}},
    {"read", {}, {}},
    {"save", {"--force"}, FILES},
    {"set", {}, LINE_NAMES},
};

// What follows an option that takes a value: the command line up to it, and what is offered.
struct OptionValueCompletion {
    const char* option = nullptr;
    const char* line = nullptr;
    QStringList values = {};
};

const std::vector<OptionValueCompletion> OPTION_VALUE_COMPLETIONS{
    {"--device", "shifterctl --device ", {"sim:0"}},
    {"--serial", "shifterctl --serial ", {}},
    {"--seconds", "shifterctl monitor --seconds ", {}},
    {"--changes", "shifterctl monitor --changes ", {}},
    {"--engage", "shifterctl calibrate --engage ", {}},
    {"--record", "shifterctl calibrate --record ", FILES},
    {"--from", "shifterctl calibrate --from ", FILES},
};

}  // namespace

class CliCompletionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bashRegistersItsFunction();
    void everyCommandOptionAndValueIsOffered_data();
    void everyCommandOptionAndValueIsOffered();
    void completesAsItIsTyped_data();
    void completesAsItIsTyped();
    void zshReadsItsScript();

private:
    QString script(const QString& shell) const { return folder_.filePath("completion." + shell); }
    // What `shell` offers for the command line `line`, sorted; its errors when it fails.
    QStringList offered(const QString& shell, const QString& line);

    QTemporaryDir folder_;
};

void CliCompletionTest::initTestCase() {
    QVERIFY(folder_.isValid());
    for (const QString shell : {"bash", "zsh", "fish"}) {
        CliUnderTest cli;
        QCOMPARE(cli.run({"completion", shell}), 0);
        QFile file(script(shell));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(cli.outText.toUtf8()) > 0);
    }
    QDir folder(folder_.path());
    QVERIFY(folder.mkdir("bin") && folder.mkdir("files"));
    QVERIFY(QFile::link(SHIFTERCTL_ON_SIMULATOR, folder_.filePath("bin/shifterctl")));
    for (const QString& name : FILES) {
        QFile file(folder_.filePath("files/" + name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

QStringList CliCompletionTest::offered(const QString& shell, const QString& line) {
    QStringList arguments;
    QString program;
    if (shell == "bash") {
        program = BASH_PROGRAM;
        arguments << "--norc"
                  << "--noprofile"
                  << "-c" << BASH_DRIVER << "bash" << script(shell) << bashWords(line);
    } else {
        program = FISH_PROGRAM;
        arguments << "--no-config"
                  << "-c" << FISH_DRIVER << script(shell) << line;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", folder_.filePath("bin") + ':' + environment.value("PATH"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder_.filePath("files"));
    process.start(program, arguments);
    process.waitForFinished();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {"failed: " + QString::fromUtf8(process.readAllStandardError())};
    QStringList words = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n');
    words.removeAll(QString());
    words.sort();
    return words;
}

void CliCompletionTest::bashRegistersItsFunction() {
    QProcess process;
    process.start(BASH_PROGRAM, {"--norc", "--noprofile", "-c",
                                 R"(source "$1"; complete -p shifterctl)", "bash", script("bash")});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.readAllStandardOutput(), "complete -F _shifterctl shifterctl\n");
}

void CliCompletionTest::everyCommandOptionAndValueIsOffered_data() {
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");
    for (const QString shell : {"bash", "fish"}) {
        const auto row = [&](const QString& name) -> QTestData& {
            return QTest::newRow(qPrintable(shell + ": " + name)) << shell;
        };
        QStringList commands;
        for (const CommandCompletion& command : COMMAND_COMPLETIONS) commands << command.name;
        row("the commands") << "shifterctl " << commands;
        row("the options before a command") << "shifterctl --" << GLOBAL_OPTIONS;
        for (const CommandCompletion& command : COMMAND_COMPLETIONS) {
            const QString name = command.name;
            QStringList options = GLOBAL_OPTIONS + command.options;
            options.sort();
            row(name + "'s options") << "shifterctl " + name + " --" << options;
            row(name + "'s arguments") << "shifterctl " + name + ' ' << command.arguments;
        }
        for (const OptionValueCompletion& option : OPTION_VALUE_COMPLETIONS)
            row(QString(option.option) + "'s value") << option.line << option.values;
    }
}

void CliCompletionTest::everyCommandOptionAndValueIsOffered() {
    QFETCH(QString, shell);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QCOMPARE(offered(shell, line), expected);
}

void CliCompletionTest::completesAsItIsTyped_data() {
    QTest::addColumn<QString>("shell");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const QString& shell, const char* name) -> QTestData& {
        return QTest::newRow(qPrintable(shell + ": " + name)) << shell;
    };
    for (const QString shell : {"bash", "fish"}) {
        row(shell, "a command's start") << "shifterctl s" << QStringList{"save", "set"};
        row(shell, "an option's start")
            << "shifterctl calibrate --d" << QStringList{"--device", "--dry-run"};
        row(shell, "a line's start") << "shifterctl set g" << QStringList{"gear-down=", "gear-up="};
        row(shell, "another line") << "shifterctl set gear-up=700 l" << QStringList{"left="};
        row(shell, "a file's start") << "shifterctl load b" << QStringList{"backup.json"};
        row(shell, "the command after an adapter")
            << "shifterctl --device /dev/hidraw3 mon" << QStringList{"monitor"};
        row(shell, "an option after a value")
            << "shifterctl monitor --seconds 5 --j" << QStringList{"--json"};
    }
    // Where bash splits a word at its '=', and counts the arguments.
    row("bash", "a line's value") << "shifterctl set gear-up=" << QStringList{};
    row("bash", "a line's value begun") << "shifterctl set gear-up=7" << QStringList{};
    row("bash", "model's one argument given") << "shifterctl model g25 " << QStringList{};
    row("bash", "save's one file given as '-'") << "shifterctl save - " << QStringList{};
    row("bash", "an adapter after --device=") << "shifterctl --device=" << QStringList{"sim:0"};
    row("bash", "a file after --record=")
        << "shifterctl calibrate --record=r" << QStringList{"recording.json"};
    row("bash", "the command after --device=")
        << "shifterctl --device=/dev/hidraw3 mon" << QStringList{"monitor"};
}

void CliCompletionTest::completesAsItIsTyped() {
    QFETCH(QString, shell);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QCOMPARE(offered(shell, line), expected);
}

void CliCompletionTest::zshReadsItsScript() {
    QProcess process;
    process.start(ZSH_PROGRAM, {"--no-rcs", "-n", script("zsh")});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(CliCompletionTest)
#include "cli_completion_test.moc"
