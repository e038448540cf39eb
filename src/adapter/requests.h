#pragma once
// The two fixed request sequences of the protocol.

#include "report_sender.h"

// The identity request: one CMD_READ with the identity selector. Its failure is ignored.
void sendIdentityRequest(ReportSender& sender);
// The read-back sequence: maintenance mode, then the five reads, a report gap apart. The first
// failed send ends it silently.
void sendReadBackSequence(ReportSender& sender);
// The same sequence, for a caller that wants to hear how it went before it runs it.
Sequence readBackSequence();
