/*
 * Keeps one process-wide test state: an enabled flag, a first-in-first-out queue of answers each
 * tagged with the dialog family it fits, and a record of every dialog asked. The queue functions
 * only append tagged answers. answer() records the request and pops the head only when its tag
 * matches the asking dialog. Answers must therefore be queued in the order the dialogs will
 * appear.
 */
#include "ui/widgets/dialog_test_hooks.h"

#include <QDebug>
#include <QQueue>

namespace {
enum class AnswerFor { Confirm, Choice, Texts, Files };

struct Queued
{
    AnswerFor kind;
    DialogTestHooks::Answer answer;
};

struct HookState
{
    bool enabled = false;
    QQueue<Queued> queue;
    QList<AskedDialog> asked;
};

HookState& state()
{
    static HookState value;
    return value;
}

// Notices share the confirmation family, so queueConfirm answers either one; every picker kind
// falls to Files, so one queueFiles answer fits any picker.
AnswerFor answerKindOf(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Confirm:
    case DialogKind::Notice:
        return AnswerFor::Confirm;
    case DialogKind::Choice:
        return AnswerFor::Choice;
    case DialogKind::Texts:
        return AnswerFor::Texts;
    default:
        return AnswerFor::Files;
    }
}

void enqueue(AnswerFor kind, const std::optional<QStringList>& values)
{
    // A present value queues an accepted answer with those values; nullopt queues a refusal with
    // no values.
    state().queue.enqueue({kind, {values.has_value(), values.value_or(QStringList())}});
}
} // namespace

void DialogTestHooks::enable()
{
    state().enabled = true;
}

void DialogTestHooks::disable()
{
    // Assigning a default state clears the flag, the queue and the record together.
    state() = {};
}

bool DialogTestHooks::isEnabled()
{
    return state().enabled;
}

void DialogTestHooks::queueConfirm(bool accept)
{
    state().queue.enqueue({AnswerFor::Confirm, {accept, {}}});
}

void DialogTestHooks::queueChoice(std::optional<int> index)
{
    // The index travels as its decimal text, so 2 is queued as {"2"}, and askChoice parses it
    // back.
    enqueue(AnswerFor::Choice, index ? std::optional(QStringList{QString::number(*index)}) : std::nullopt);
}

void DialogTestHooks::queueTexts(std::optional<QStringList> texts)
{
    enqueue(AnswerFor::Texts, texts);
}

void DialogTestHooks::queueFiles(std::optional<QStringList> paths)
{
    enqueue(AnswerFor::Files, paths);
}

QList<AskedDialog> DialogTestHooks::asked()
{
    return state().asked;
}

qsizetype DialogTestHooks::pendingAnswers()
{
    return state().queue.size();
}

DialogTestHooks::Answer DialogTestHooks::answer(const AskedDialog& asked)
{
    state().asked.append(asked);
    // Alerts have nothing to answer: they consume no queued entry and count as accepted.
    if (asked.kind == DialogKind::Alert)
        return {true, {}};
    auto& queue = state().queue;
    // A head of the wrong family stays queued for a later dialog of its own kind; the default
    // Answer is a refusal.
    if (queue.isEmpty() || queue.head().kind != answerKindOf(asked.kind)) {
        qWarning().noquote() << "No test answer queued for the dialog \"" + asked.title + "\"; cancelling it";
        return {};
    }
    return queue.dequeue().answer;
}
