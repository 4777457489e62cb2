/*
 * Keeps one program-wide asker in a static local, which stays empty, so that nobody is asked,
 * until setInput() fills it.
 */
#include "ask.h"

namespace QpAsk {

namespace {

Input &installed() {
    static Input input;
    return input;
}

} // namespace

void setInput(Input input) { installed() = std::move(input); }

bool canAsk() { return static_cast<bool>(installed()); }

QString input(const QString &caption, const QString &prompt) {
    return canAsk() ? installed()(caption, prompt) : QString();
}

} // namespace QpAsk
