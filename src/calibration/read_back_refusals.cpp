#include "read_back_refusals.h"

#include "plot/limit_line.h"

// Any move of a line, by a drag, a push or a read-back, leaves its refusal behind: where it
// stands then is what the next write-back sends.
ReadBackRefusals::ReadBackRefusals(const LimitLines& lines, Describe describe, QObject* parent)
    : QObject(parent), lines_(lines), describe_(std::move(describe)) {
    for (const LineDefinition& definition : LINE_DEFINITIONS)
        connect(lines_[definition.line], &LimitLine::positionChanged, this,
                [this, line = definition.line] { take(line); });
}

void ReadBackRefusals::refuse(Line line, const ReadBackRefusal& refusal) {
    refusals_[line] = refusal;
    show(line);
}

void ReadBackRefusals::take(Line line) {
    if (!refusals_[line]) return;
    refusals_[line].reset();
    show(line);
}

void ReadBackRefusals::describeAgain() {
    for (const LineDefinition& definition : LINE_DEFINITIONS) show(definition.line);
}

void ReadBackRefusals::show(Line line) {
    lines_[line]->setWarning(refusals_[line] ? describe_(*refusals_[line]) : QString());
}
