// Set-up shared by the tests of the frame and the forms: everything of
// qptest_logic.h, plus a stand-in for the user that records the boxes shown
// and answers them, the frame's parts by name, and closing a frame between
// tests.
#pragma once

#include "edit.h"
#include "msgbox.h"
#include "qptest_logic.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace QpTest {

// The frame's part named name ("pnlRow", "tmrRepeat", ...); null when there
// is none of type T.
template <class T> T *part(const QObject &frame, const char *name) {
    return frame.findChild<T *>(QLatin1String(name));
}

// A reply with answer (message boxes) and text (input boxes, file dialogs).
inline QpUi::Reply reply(QpUi::Answer answer, const QString &text = {}) {
    QpUi::Reply r;
    r.answer = answer;
    r.text = text;
    return r;
}

// Stands in for the user at every box: keeps each box shown, in order, and
// answers through answer when a test has set it, else through the fallback
// given at construction (else with the default reply: OK, accepted).
// The responder refers to this object, so it must not move once started.
class Boxes {
  public:
    using Answerer = std::function<QpUi::Reply(const QpUi::Shown &)>;

    QList<QpUi::Shown> shown;
    Answerer answer;

    explicit Boxes(Answerer fallback = {}) : fallback_(std::move(fallback)) {}
    Boxes(const Boxes &) = delete;
    Boxes &operator=(const Boxes &) = delete;

    // Forgets the boxes and the test's answer, then installs the responder.
    void start() {
        shown.clear();
        answer = nullptr;
        install();
    }
    // Installs the responder again (after a test removed it), keeping what
    // was recorded.
    void install() {
        QpUi::setResponder([this](const QpUi::Shown &box) {
            shown << box;
            if (answer)
                return answer(box);
            return fallback_ ? fallback_(box) : QpUi::Reply{};
        });
    }
    // Removes any responder: boxes are shown for real again.
    static void stop() { QpUi::setResponder({}); }

    // The texts of the message boxes, in order.
    QStringList messages() const {
        QStringList texts;
        for (const QpUi::Shown &box : shown)
            if (box.kind == QLatin1String("msgbox"))
                texts << box.text;
        return texts;
    }
    // The kind of every box, in order.
    QStringList kinds() const {
        QStringList list;
        for (const QpUi::Shown &box : shown)
            list << box.kind;
        return list;
    }

  private:
    Answerer fallback_;
};

// An answerer that gives r to every box.
inline Boxes::Answerer always(const QpUi::Reply &r) {
    return [r](const QpUi::Shown &) { return r; };
}

// An answerer that gives r to the boxes of kind (a dialog's objectName, or
// "msgbox", "inputbox", ...) and the default reply (OK) to every other box.
inline Boxes::Answerer onlyFor(const QString &kind, const QpUi::Reply &r) {
    return [kind, r](const QpUi::Shown &box) { return box.kind == kind ? r : QpUi::Reply{}; };
}

// Closes every document of frame, answering No to each question (nothing
// is saved), then the frame itself, and stops answering boxes.
inline void closeFrame(std::unique_ptr<frmEdit> &frame, Boxes &boxes) {
    boxes.answer = always(reply(QpUi::Answer::No));
    frame->closeAllDocuments();
    settle();
    frame.reset();
    settle();
    Boxes::stop();
}

} // namespace QpTest
