"""Prompt building for the trilogue: each model answers the two others, in an
order that puts the reply furthest from its own first, within its input
token budget. The two replies share what the budget leaves once the subject,
summary, own reply and instruction are in; the note of each call says whom it
answered, in which order and under which budgets."""
from __future__ import annotations

from typing import Optional

from ..cross_dialogue.prompts import clip, estimate_tokens, exchange_text, fit_sections, label
from ..cross_dialogue.router import reader, similarity

# Turns quoted word for word: the latest and the one before it; older turns
# reach the models through the context summary.
RECENT_WINDOW = 2
OWN_REPLY_TOKENS = 400
MIN_REPLY_TOKENS = 32

MODE_INSTRUCTIONS = {
    "convergent": "Look for common ground with both participants: acknowledge what holds in each reply, "
    "reconcile the three positions and work towards a conclusion all three could share.",
    "constructive": "Build on both participants' ideas: extend them, connect them with each other, add nuance "
    "and point out what is missing, in a cooperative spirit.",
    "balanced": "Weigh both replies fairly: say where you agree and where you disagree with each participant, "
    "and why.",
    "critical": "Scrutinise both replies: challenge the weak arguments, unsupported claims and missing "
    "evidence of each participant, and hold your own position firmly.",
    "refutative": "Take apart the main claims of both participants one by one: expose their flaws, bring "
    "counter-arguments and counter-examples, and concede nothing without strong reasons.",
}


def answer_order(targets: list[str], own_reply: Optional[str], replies: dict[str, str]) -> list[str]:
    """The targets, least similar to the model's own last reply first (ties
    keep the given order)."""
    if not own_reply:
        return list(targets)
    read = reader()
    return sorted(targets, key=lambda t: similarity(own_reply, replies.get(t, ""), read))


def note(model_id: str, targets: list[str], order: list[str], budgets: dict) -> dict:
    return {
        "for_model_id": model_id,
        "targets": list(targets),
        "order": list(order),
        "recent_window": RECENT_WINDOW,
        "budgets_applied": budgets,
    }


def initial_prompt(subject: str, budget: int, system: str) -> str:
    return fit_sections(
        [f"Debate subject:\n{subject}"],
        [],
        [
            "State your own position on this subject with your main arguments. Two other participants answer "
            "the same subject at the same time; afterwards each of you answers the two others."
        ],
        budget,
        system,
        shrink=("head", 0),
    )


def continue_prompt(
    *,
    subject: str,
    summary: Optional[str],
    earlier: list[dict],
    own_reply: Optional[str],
    order: list[str],
    replies: dict[str, str],
    intervention: Optional[str],
    focus_only: bool,
    mode: str,
    aliases: dict,
    budget: int,
    system: str,
) -> tuple[str, dict]:
    """(prompt, budgets applied). `replies` holds the other models' latest
    replies, all quoted; `order` lists the models to answer, in that order,
    and is empty when the model answers the user's intervention alone."""
    head = [f"Debate subject:\n{subject}"]
    if summary:
        head.append(f"Summary of the debate so far:\n{summary}")
    room = budget - estimate_tokens(system)
    # A quarter of the room at most for the model's own reply: the others' come first.
    own_tokens = min(OWN_REPLY_TOKENS, max(MIN_REPLY_TOKENS, room // 4))
    own = f"Your previous reply:\n{clip(own_reply, own_tokens)}" if own_reply else None
    if intervention and focus_only:
        closing = (
            f"The user intervenes:\n{intervention}\n\n"
            "Answer this intervention only; the debate above is context, not something to reply to."
        )
    else:
        names = [label(t, aliases) for t in order]
        closing = f"Answer {' and '.join(names)}, starting with {names[0]}. {MODE_INSTRUCTIONS[mode]}"
        if intervention:
            closing = f"The user intervenes:\n{intervention}\nTake this intervention into account.\n\n{closing}"
    quoted_order = order or list(replies)
    fixed = sum(estimate_tokens(s) + 1 for s in head + [own or "", closing]) + 8 * len(quoted_order)
    share = max(MIN_REPLY_TOKENS, (room - fixed) // len(quoted_order)) if quoted_order else 0
    quoted, clipped = [], []
    for target in quoted_order:
        reply = replies.get(target, "")
        if estimate_tokens(reply) > share:
            clipped.append(target)
        quoted.append(f"Last reply of {label(target, aliases)}:\n{clip(reply, share)}")
    tail = ([own] if own else []) + quoted + [closing]
    recent = earlier[-(RECENT_WINDOW - 1) :] if RECENT_WINDOW > 1 else []
    history = [exchange_text(e, aliases) for e in reversed(recent)]
    prompt = fit_sections(head, history, tail, budget, system, shrink=("head", len(head) - 1))
    budgets = {"max_input_tokens": budget, "reply_tokens_each": share, "clipped_replies": clipped}
    return prompt, budgets
