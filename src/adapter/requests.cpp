/*
 * Builds the identity request and the read-back sequence and hands them to the sender's queue.
 */
#include "requests.h"

#include "protocol.h"
#include "report_sender.h"

using namespace protocol;

void sendIdentityRequest(ReportSender& sender) {
    sender.sendOne(readRequest(SELECT_IDENTITY), {}, SequenceKind::IdentityRequest);
}

void sendReadBackSequence(ReportSender& sender) {
    sender.run(readBackSequence());
}

Sequence readBackSequence() {
    Sequence sequence;
    sequence.kind = SequenceKind::ReadBack;
    sequence.steps.push_back({false, [] { return maintenanceModeReport(); }, {}});
    // Each selector is captured by value, because build runs when the step's turn comes, after
    // this loop has ended.
    for (const ReadSelector selector : READ_BACK_SELECTORS)
        sequence.steps.push_back({true, [selector] { return readRequest(selector); }, {}});
    return sequence;
}
