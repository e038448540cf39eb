/*
 * Builds the completion scripts for bash, zsh and fish as text from the table of commands and
 * options, so a new command or option reaches all three without a change here. Each shell has
 * small functions that turn a value kind, an option or a command into a piece of its syntax, and
 * one script function that sets those pieces into a fixed frame. The frames ask shifterctl itself
 * for the adapters' paths when the user completes. SCRIPTS ties each shell's name to its script
 * function, and runCompletion prints the one asked for.
 */
#include "completion.h"

#include <array>

#include "command_table.h"
#include "input_checks/shown_text.h"
#include "invocation.h"
#include "shifter/line_positions.h"
#include "shifter/shifter_models.h"

namespace {

// The adapters' paths, one a line: the first column of `list`, under its heading. Quiet when
// there is no adapter or no shifterctl, so that a completion never prints into the command line.
constexpr const char* ADAPTER_PATHS =
    "command shifterctl list 2>/dev/null | awk 'NR > 1 { print $1 }'";

// The leading '#' makes this a comment in all three shells; %1 is the shell's name.
constexpr const char* GENERATED_BY =
    "# Written by `shifterctl completion %1` from shifterctl's table of commands and options.\n";

QString longName(const OptionDefinition& option) {
    return QStringLiteral("--") + QLatin1String(option.name);
}

// An empty valueName marks a plain switch. The pointer is read without a check, so the table must
// hold "" and not null there.
bool takesValue(const OptionDefinition& option) {
    return *option.valueName != '\0';
}

// The candidates of a value that is one of a fixed few; none for the others.
QStringList fixedCandidates(ValueKind kind) {
    // The switch names the kinds without a default, so a compiler that warns of unhandled
    // enumerators points here when ValueKind grows.
    QStringList candidates;
    switch (kind) {
        case ValueKind::LineValue:
            // Offered with the '=', after which the value is typed without a space.
            for (const LineDefinition& line : LINE_DEFINITIONS)
                candidates << QLatin1String(line.name) + u'=';
            break;
        case ValueKind::ModelName:
            for (const ShifterModel& model : SHIFTER_MODELS)
                candidates << QString::fromLatin1(model.name).toLower();
            break;
        case ValueKind::ShellName:
            // Taken from SCRIPTS through completionShells, so a shell added there is offered as a
            // candidate too.
            candidates = completionShells();
            break;
        case ValueKind::Nothing:
        case ValueKind::Text:
        case ValueKind::AdapterPath:
        case ValueKind::File:
            break;
    }
    return candidates;
}

// The options that `command` takes, every global one included; with none, the global ones.
QStringList optionNames(const CommandDefinition* command) {
    QStringList names;
    // The null command stands for a command line on which no command has been typed yet.
    for (const OptionDefinition* option : allOptions())
        if (command ? takesOption(*command, *option) : option->global) names << longName(*option);
    return names;
}

// The options with a value, each by its names: "--device", "-x --xx".
QStringList valuedOptionNames() {
    QStringList names;
    for (const OptionDefinition* option : allOptions()) {
        if (!takesValue(*option)) continue;
        // The short and the long name are separate entries because the scripts compare them with
        // single words of the command line.
        if (*option->shortName != '\0') names << u'-' + QLatin1String(option->shortName);
        names << longName(*option);
    }
    return names;
}

// Used for bash alone; the zsh and fish scripts list each command together with its summary.
QStringList commandNames() {
    QStringList names;
    for (const CommandDefinition& command : allCommands()) names << QLatin1String(command.name);
    return names;
}

// ---- bash ----------------------------------------------------------------------------------

// The shell code that fills COMPREPLY with the values of `kind` that start with $cur.
QString bashOffer(ValueKind kind) {
    // The result is placed in the middle of a case branch, so it must be a complete command
    // without a closing ';'.
    switch (kind) {
        case ValueKind::AdapterPath:
            return QStringLiteral("_shifterctl_adapters \"$cur\"");
        case ValueKind::File:
            return QStringLiteral("_shifterctl_files \"$cur\"");
        case ValueKind::LineValue:
            // nospace keeps bash from adding a space after "left=", so that the number can be
            // typed straight on.
            return QStringLiteral(
                       "_shifterctl_words \"%1\" \"$cur\"; compopt -o nospace 2>/dev/null")
                .arg(fixedCandidates(kind).join(u' '));
        case ValueKind::ModelName:
        case ValueKind::ShellName:
            return QStringLiteral("_shifterctl_words \"%1\" \"$cur\"")
                .arg(fixedCandidates(kind).join(u' '));
        case ValueKind::Nothing:
        case ValueKind::Text:
            break;
    }
    // The shell's no-op. An empty text would leave "--seconds) ; return ;;" in the script, which
    // is a syntax error.
    return QStringLiteral(":");
}

// The case pattern of an option's names: "-h|--help".
QString bashPattern(const OptionDefinition& option) {
    if (*option.shortName == '\0') return longName(option);
    return u'-' + QLatin1String(option.shortName) + u'|' + longName(option);
}

// The case pattern of the options with a value: "--device|--seconds".
QString bashValuedOptions() {
    return valuedOptionNames().join(u'|');
}

// The case branches that offer the value of the option before the cursor.
QString bashOptionValues() {
    // These branches are matched against the word before the cursor. The return in each keeps the
    // script from going on to offer options or arguments where a value belongs.
    QString text;
    for (const OptionDefinition* option : allOptions())
        if (takesValue(*option))
            text += QStringLiteral("        %1) %2; return ;;\n")
                        .arg(bashPattern(*option), bashOffer(option->value));
    return text;
}

// The case branches that offer the options of the command, or before one the global ones.
QString bashOptions() {
    QString text;
    for (const CommandDefinition& command : allCommands())
        text += QStringLiteral("            %1) _shifterctl_words \"%2\" \"$cur\" ;;\n")
                    .arg(QLatin1String(command.name), optionNames(&command).join(u' '));
    // The '*' branch has to come last, since case takes the first pattern that matches. It serves
    // an empty command as well as a word that is no command.
    return text + QStringLiteral("            *) _shifterctl_words \"%1\" \"$cur\" ;;\n")
                      .arg(optionNames(nullptr).join(u' '));
}

// The case branches that offer a command's arguments, while it takes more.
QString bashArguments() {
    QString text;
    for (const CommandDefinition& command : allCommands()) {
        // Without a branch of its own such a command matches nothing, and COMPREPLY stays empty.
        if (command.arguments == ValueKind::Nothing) continue;
        // With a limit of 1 the branch begins with "(( arguments < 1 )) && ". It offers the first
        // argument, when the count is 0, and nothing once one stands before the cursor.
        const QString limit =
            command.maxArguments == ANY_NUMBER
                ? QString()
                : QStringLiteral("(( arguments < %1 )) && ").arg(command.maxArguments);
        text += QStringLiteral("        %1) %2%3 ;;\n")
                    .arg(QLatin1String(command.name), limit, bashOffer(command.arguments));
    }
    return text;
}

// The script's loop finds the command and counts the arguments before the cursor. For "set
// left=300 ri" bash has the words set, left, =, 300 and ri: set becomes the command, left counts
// as one argument, and the '=' branch skips 300 too, so the count is 1 and not 3. The one arg()
// call with all six texts fills them in together, so a '%' within one of them is not taken for a
// placeholder.
QString bashScript() {
    return QStringLiteral("# bash completion for shifterctl\n") +
           QString::fromLatin1(GENERATED_BY).arg(QStringLiteral("bash")) +
           QStringLiteral(R"script(
_shifterctl_words() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_shifterctl_files() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_shifterctl_adapters() {
    _shifterctl_words "$(%1)" "$1"
}

_shifterctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} before=${COMP_WORDS[COMP_CWORD-1]} after_equals=
    COMPREPLY=()
    # Bash splits NAME=VALUE and --option=VALUE into three words, the '=' one of them.
    if [[ $cur == = ]]; then
        cur= after_equals=1
    elif [[ $before == = ]]; then
        before=${COMP_WORDS[COMP_CWORD-2]} after_equals=1
    fi
    case $before in
%2    esac
    # What follows a line's '=' is a number.
    [[ $after_equals ]] && return

    local i command= arguments=0
    for (( i = 1; i < COMP_CWORD; i++ )); do
        case ${COMP_WORDS[i]} in
            %3)
                (( i++ ))
                [[ ${COMP_WORDS[i]} == = ]] && (( i++ )) ;;
            =) (( i++ )) ;;
            -?*) ;;
            *) if [[ $command ]]; then (( arguments++ )); else command=${COMP_WORDS[i]}; fi ;;
        esac
    done

    if [[ $cur == -* ]]; then
        case $command in
%4        esac
        return
    fi
    case $command in
        '') _shifterctl_words "%5" "$cur" ;;
%6    esac
}

complete -F _shifterctl shifterctl
)script")
               .arg(QLatin1String(ADAPTER_PATHS), bashOptionValues(), bashValuedOptions(),
                    bashOptions(), commandNames().join(u' '), bashArguments());
}

// ---- zsh -----------------------------------------------------------------------------------

// Text inside a single-quoted zsh word, and inside an option's [description] there.
QString zshQuoted(QString text) {
    // A single-quoted word cannot contain a quote, so each one closes the word, adds an escaped
    // quote and opens the word again: it's becomes it'\''s.
    return text.replace(u'\'', QStringLiteral("'\\''"));
}
QString zshDescription(const char* description) {
    // The order matters. Backslashes are doubled first, or those put before the brackets would be
    // doubled too, and the shell quoting comes last because the shell undoes it first.
    return zshQuoted(QString::fromLatin1(description)
                         .replace(u'\\', QStringLiteral("\\\\"))
                         .replace(u'[', QStringLiteral("\\["))
                         .replace(u']', QStringLiteral("\\]")));
}

// The _arguments action that offers the values of `kind`.
QString zshAction(ValueKind kind) {
    // The result is not yet quoted for the shell; the callers pass it through zshQuoted before
    // they put it into a single-quoted word.
    switch (kind) {
        case ValueKind::AdapterPath:
            return QStringLiteral("_shifterctl_adapters");
        case ValueKind::File:
            return QStringLiteral("_files");
        case ValueKind::LineValue:
            // The empty -S suffix keeps zsh from adding a space after the '=', as nospace does in
            // bash.
            return QStringLiteral("{compadd -S \"\" -- %1}").arg(fixedCandidates(kind).join(u' '));
        case ValueKind::ModelName:
        case ValueKind::ShellName:
            return QStringLiteral("(%1)").arg(fixedCandidates(kind).join(u' '));
        case ValueKind::Nothing:
        case ValueKind::Text:
            break;
    }
    // The single space is an action of its own: _arguments still expects a value there and shows
    // its message, but offers no matches.
    return QStringLiteral(" ");
}

// One option as _arguments takes it: '--seconds=[monitor: end after N seconds]:N: '.
QString zshOptionArgument(const OptionDefinition& option) {
    const QString description = u'[' + zshDescription(option.description) + u']';
    QString value;
    if (takesValue(option))
        value = QStringLiteral(":%1:%2").arg(QLatin1String(option.valueName),
                                             zshQuoted(zshAction(option.value)));
    // '=': the value may follow as the next word or after an '='; '+' likewise for a short name.
    const bool valued = takesValue(option);
    // Without the '=' or '+' the option would accept its value only as a separate word.
    const QString longForm = longName(option) + (valued ? QStringLiteral("=") : QString());
    if (*option.shortName == '\0') return u'\'' + longForm + description + value + u'\'';
    const QString shortForm =
        u'-' + QLatin1String(option.shortName) + (valued ? QStringLiteral("+") : QString());
    // The braces stand outside the quotes so that zsh expands them into two specifications with
    // the same description. For -x and --xx with a value this begins '(-x --xx)'{-x+,--xx=}, and
    // the list in parentheses stops either name from being offered once one of them is on the
    // line.
    return QStringLiteral("'(-%1 %2)'{%3,%4}'%5%6'")
        .arg(QLatin1String(option.shortName), longName(option), shortForm, longForm, description,
             value);
}

// Each specification begins with a space, so the result can be appended directly to the options in
// the _arguments call; a command without arguments adds nothing.
QString zshCommandArguments(const CommandDefinition& command) {
    if (command.arguments == ValueKind::Nothing) return {};
    // The message names the arguments as the synopsis does: "FILE", "g25|g27|g29".
    const QString message = QString::fromLatin1(command.synopsis).section(u' ', 0, 0);
    const QString one =
        QStringLiteral(":%1:%2").arg(zshQuoted(message), zshQuoted(zshAction(command.arguments)));
    // The '*' applies the specification to all remaining arguments.
    if (command.maxArguments == ANY_NUMBER) return QStringLiteral(" '*%1'").arg(one);
    QString all;
    // One specification describes one position, so a limit of 2 takes two copies, and nothing is
    // offered for a third argument.
    for (int i = 0; i < command.maxArguments; ++i) all += QStringLiteral(" '%1'").arg(one);
    return all;
}

// Only the command's own list is written out here. The global options reach the same _arguments
// call through $global.
QString zshCommandOptions(const CommandDefinition& command) {
    QString all;
    for (const OptionDefinition* option : command.options) all += u' ' + zshOptionArgument(*option);
    return all;
}

QString zshScript() {
    QString global;
    for (const OptionDefinition* option : allOptions())
        if (option->global)
            global += QStringLiteral("        %1\n").arg(zshOptionArgument(*option));
    QString commands;
    QString arguments;
    for (const CommandDefinition& command : allCommands()) {
        // _describe takes the text before the first colon as the candidate and the rest as its
        // description.
        commands +=
            QStringLiteral("                '%1:%2'\n")
                .arg(QLatin1String(command.name), zshQuoted(QLatin1String(command.summary)));
        // The branches are chosen by $words[1]. That is the command's name there, because the
        // '*::' form in the outer _arguments call cuts the words down to the command and what
        // follows it.
        arguments += QStringLiteral("                %1) _arguments $global%2%3 ;;\n")
                         .arg(QLatin1String(command.name), zshCommandOptions(command),
                              zshCommandArguments(command));
    }
    // "#compdef shifterctl" has to stay the first line of the output: zsh's completion system
    // reads that line to learn which command the file is for.
    return QStringLiteral("#compdef shifterctl\n# zsh completion for shifterctl\n") +
           QString::fromLatin1(GENERATED_BY).arg(QStringLiteral("zsh")) +
           QStringLiteral(R"script(
_shifterctl_adapters() {
    local -a paths
    paths=(${(f)"$(%1)"})
    compadd -a paths
}

_shifterctl() {
    local curcontext=$curcontext state line
    local -a global
    global=(
%2    )
    _arguments -C $global ': :->command' '*:: :->argument' && return
    case $state in
        command)
            local -a commands
            commands=(
%3            )
            _describe -t commands command commands ;;
        argument)
            case $words[1] in
%4            esac ;;
    esac
}

_shifterctl "$@"
)script")
               .arg(QLatin1String(ADAPTER_PATHS), global, commands, arguments);
}

// ---- fish ----------------------------------------------------------------------------------

// Text as one single-quoted fish word.
QString fishQuoted(QString text) {
    // Backslashes go first; the other way round, the backslash put before a quote would itself be
    // doubled and the quote would end the word.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + text + u'\'';
}

// The complete flags that offer the values of `kind`.
QString fishOffer(ValueKind kind) {
    // An empty result means that there is nothing to offer, and both callers test for it before
    // they append it.
    switch (kind) {
        case ValueKind::AdapterPath:
            return QStringLiteral("-a '(__shifterctl_adapters)'");
        case ValueKind::File:
            // Brings file names back for this one place, since the script turns them off for
            // shifterctl as a whole.
            return QStringLiteral("-F");
        case ValueKind::LineValue:
        case ValueKind::ModelName:
        case ValueKind::ShellName:
            return QStringLiteral("-a ") + fishQuoted(fixedCandidates(kind).join(u' '));
        case ValueKind::Nothing:
        case ValueKind::Text:
            break;
    }
    return {};
}

QString fishOption(const OptionDefinition& option) {
    QString line = QStringLiteral("complete -c shifterctl");
    if (!option.global) {
        QStringList commands;
        for (const CommandDefinition& command : allCommands())
            if (takesOption(command, option)) commands << QLatin1String(command.name);
        // The condition holds when the command on the line is one of those listed, so one complete
        // line serves an option that several commands share. A global option gets no condition and
        // is offered everywhere.
        line += QStringLiteral(" -n '__shifterctl_using %1'").arg(commands.join(u' '));
    }
    if (*option.shortName != '\0') line += QStringLiteral(" -s ") + QLatin1String(option.shortName);
    line += QStringLiteral(" -l ") + QLatin1String(option.name);
    if (takesValue(option)) {
        // -r: the value follows; -x besides: it is no file unless the offer says so.
        line += option.value == ValueKind::File ? QStringLiteral(" -r") : QStringLiteral(" -x");
        // A free text has no offer, yet the flag above is still needed: it tells fish that the
        // next word belongs to the option.
        const QString offer = fishOffer(option.value);
        if (!offer.isEmpty()) line += u' ' + offer;
    }
    return line + QStringLiteral(" -d ") + fishQuoted(QLatin1String(option.description)) + u'\n';
}

// The functions come first in the text because the complete lines after them name them in their
// conditions and offers. %2 is the list of valued options, with which __shifterctl_command steps
// over an option's value instead of taking it for the command.
QString fishScript() {
    QString text = QStringLiteral("# fish completion for shifterctl\n") +
                   QString::fromLatin1(GENERATED_BY).arg(QStringLiteral("fish")) +
                   QStringLiteral(R"script(
function __shifterctl_adapters
    # fish complains of a missing command whatever its error output.
    command -q shifterctl; and %1
end

# The command on the line before the cursor: the first word that is no option nor an option's
# value. Fails while there is none.
function __shifterctl_command
    set -l words (commandline -opc)[2..]
    while set -q words[1]
        switch $words[1]
            case %2
                set -e words[1]
            case '-?*'
            case '*'
                echo $words[1]
                return 0
        end
        set -e words[1]
    end
    return 1
end

# Whether the command on the line is one of the arguments.
function __shifterctl_using
    set -l command (__shifterctl_command)
    and contains -- $command $argv
end

# No files but where an argument or option takes one.
complete -c shifterctl -f
)script")
                       .arg(QLatin1String(ADAPTER_PATHS), valuedOptionNames().join(u' '));
    // __shifterctl_command succeeds as soon as a command is on the line, so with "not" the names
    // are offered only until then.
    for (const CommandDefinition& command : allCommands())
        text += QStringLiteral("complete -c shifterctl -n 'not __shifterctl_command' -a %1 -d %2\n")
                    .arg(QLatin1String(command.name), fishQuoted(QLatin1String(command.summary)));
    for (const OptionDefinition* option : allOptions()) text += fishOption(*option);
    for (const CommandDefinition& command : allCommands()) {
        const QString offer = fishOffer(command.arguments);
        if (!offer.isEmpty())
            text += QStringLiteral("complete -c shifterctl -n '__shifterctl_using %1' %2\n")
                        .arg(QLatin1String(command.name), offer);
    }
    return text;
}

// Pairs a shell's name, as the user types it, with the function that builds its script.
struct ShellScript {
    const char* shell;
    QString (*script)();
};

// The one list of supported shells: completionShells, completionScript and the error text of
// runCompletion all follow it, in this order. A further shell needs an entry here and a larger
// array size.
constexpr std::array<ShellScript, 3> SCRIPTS{{
    {"bash", bashScript},
    {"zsh", zshScript},
    {"fish", fishScript},
}};

}  // namespace

QStringList completionShells() {
    QStringList shells;
    for (const ShellScript& script : SCRIPTS) shells << QLatin1String(script.shell);
    return shells;
}

// The name must match exactly, so "Bash" finds nothing. An empty result means an unknown shell,
// and a script function must therefore never return an empty text.
QString completionScript(const QString& shell) {
    for (const ShellScript& script : SCRIPTS)
        if (shell == QLatin1String(script.shell)) return script.script();
    return {};
}

// Works from the built-in table alone and opens no adapter. front() requires that the invocation
// holds at least one argument.
ExitCode runCompletion(const Invocation& invocation, CliEnvironment& environment) {
    const QString shell = invocation.arguments.front();
    const QString script = completionScript(shell);
    if (script.isEmpty()) {
        environment.err << "no completion for " << quoted(shell) << "; there is one for "
                        << completionShells().join(QStringLiteral(", ")) << '\n';
        return EXIT_USAGE;
    }
    environment.out << script;
    return EXIT_OK;
}
