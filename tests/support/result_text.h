#pragma once
// A result as a test compares it: the problem's text, or an empty text when it worked.

#include <QString>

#include "input_checks/result.h"

template <class Value>
QString problemText(const Result<Value>& result) {
    return result ? QString() : result.problem().text;
}
