"""Prompt building for the cross dialogue: what each model is told, bounded by
its input token budget. Instructions are in English; the answer language
follows the interface locale."""
from __future__ import annotations

import math
from typing import Optional

CHARS_PER_TOKEN = 4
ELLIPSIS = "\n[…]"

LANGUAGES = {
    "fr": "French",
    "en": "English",
    "es": "Spanish",
    "it": "Italian",
    "de": "German",
    "nl": "Dutch",
    "pt": "Portuguese",
    "pl": "Polish",
    "sv": "Swedish",
    "da": "Danish",
    "nb": "Norwegian",
    "no": "Norwegian",
}

DEBATE_MODE_INSTRUCTIONS = {
    "convergent": "Seek common ground: acknowledge what is valid in the other participant's reply, "
    "reconcile the positions and build towards a shared conclusion.",
    "constructive": "Build on the other participant's ideas: extend them, add nuance and point out gaps "
    "in a cooperative spirit.",
    "balanced": "Weigh the other participant's reply fairly: say where you agree, where you disagree, and why.",
    "critical": "Scrutinise the other participant's reply: challenge weak arguments, unsupported claims "
    "and missing evidence, and defend your own position firmly.",
    "refutative": "Refute the other participant's main claims systematically: expose their flaws, "
    "give counter-arguments and counter-examples, and do not concede without strong reasons.",
}

SYNTHESIS_INSTRUCTIONS = {
    "meta": "Write a meta-analysis of the debate: how the participants reasoned, which strategies of "
    "argument they used, how the exchange evolved and what it reveals about the question.",
    "balanced": "Write an integrative synthesis: the main positions, the points of agreement, the remaining "
    "differences, and an integrated view that combines the strongest contributions.",
    "emergent": "Analyse emergence: ideas, framings or questions that appeared through the exchange and "
    "that neither participant stated at the start.",
    "disagreements": "Map the tensions: every point of disagreement, its nature (facts, values, definitions, "
    "method), how strong it is and whether it moved during the debate.",
    "archaeology": "Write a critical archaeology: the hidden assumptions, implicit values and blind spots "
    "that underlie each participant's arguments.",
    "prospective": "Open the horizon of possibilities: scenarios, consequences and directions for further "
    "inquiry that the debate suggests.",
    "argumentative_evaluation": "Evaluate the argumentation: the soundness, evidence and rhetorical quality "
    "of each participant's arguments, with a reasoned verdict on which were strongest.",
    "orientation": "Give an orientation: where the debate stands and which questions would move it forward.",
}


def estimate_tokens(text: str) -> int:
    return math.ceil(len(text or "") / CHARS_PER_TOKEN)


def clip(text: str, max_tokens: int) -> str:
    limit = max(0, max_tokens) * CHARS_PER_TOKEN
    if len(text) <= limit:
        return text
    return text[: max(0, limit - len(ELLIPSIS))] + ELLIPSIS


def language_instruction(locale: Optional[str]) -> str:
    code = (locale or "fr-FR").split("-")[0].lower()
    return f"Always answer in {LANGUAGES.get(code, 'French')}."


def label(model_id: str, aliases: dict) -> str:
    return aliases.get(model_id) or model_id


def rotation(models: list[str], model_id: str) -> list[str]:
    """The other models, starting after this one in session order: the first
    is the one a model answers in a two-model dialogue."""
    i = models.index(model_id)
    return models[i + 1 :] + models[:i]


def system_prompt(model_id: str, others: list[str], config: dict, aliases: dict, locale: Optional[str]) -> str:
    parts = []
    own = (config.get("system_prompts") or {}).get(model_id)
    if own and own.strip():
        parts.append(own.strip())
    names = ", ".join(label(o, aliases) for o in others)
    if aliases.get(model_id):
        parts.append(
            f'You take part in a debate as "{aliases[model_id]}" with {names}. '
            "Do not reveal or guess the identity of any model."
        )
    else:
        parts.append(f"You take part in a debate with {names}.")
    parts.append(language_instruction(locale))
    return "\n\n".join(parts)


def fit_sections(
    head: list[str],
    optional_newest_first: list[str],
    tail: list[str],
    budget: int,
    system: str,
    shrink: tuple[str, int],
) -> str:
    """Joins head, as many optional sections (newest first, shown oldest first)
    as the budget allows, and tail. When head and tail alone do not fit, the
    section named by `shrink` ("head" or "tail", index) is cut."""
    room = budget - estimate_tokens(system)
    parts = {"head": list(head), "tail": list(tail)}

    def used() -> int:
        return sum(estimate_tokens(s) + 1 for s in parts["head"] + parts["tail"])

    if used() > room:
        where, i = shrink
        section = parts[where][i]
        parts[where][i] = clip(section, max(64, estimate_tokens(section) - (used() - room)))
    total = used()
    kept: list[str] = []
    for section in optional_newest_first:
        cost = estimate_tokens(section) + 1
        if total + cost > room:
            break
        kept.append(section)
        total += cost
    return "\n\n".join(parts["head"] + list(reversed(kept)) + parts["tail"])


def initial_prompt(subject: str, budget: int, system: str) -> str:
    required = [
        f"Debate subject:\n{subject}",
        "Give your own position on this subject with your main arguments. "
        "Another participant answers the same subject at the same time; you will then answer each other.",
    ]
    return fit_sections(required[:1], [], required[1:], budget, system, shrink=("head", 0))


def exchange_text(exchange: dict, aliases: dict) -> str:
    lines = [f"Turn {exchange['turn_index']}:"]
    if exchange.get("intervention"):
        lines.append(f"User intervention: {exchange['intervention']}")
    for model_id, text in exchange["responses"].items():
        lines.append(f"{label(model_id, aliases)}: {text}")
    return "\n".join(lines)


def continue_prompt(
    *,
    model_id: str,
    other_id: str,
    subject: str,
    other_reply: str,
    own_reply: Optional[str],
    earlier: list[dict],
    summary: Optional[str],
    intervention: Optional[str],
    focus_only: bool,
    mode: str,
    aliases: dict,
    budget: int,
    system: str,
) -> str:
    other = label(other_id, aliases)
    head = [f"Debate subject:\n{subject}"]
    if summary:
        head.append(f"Summary of the debate so far:\n{summary}")
    required = []
    if own_reply:
        required.append(f"Your previous reply:\n{clip(own_reply, 400)}")
    shrink = len(required)
    required.append(f"Last reply of {other}:\n{other_reply}")
    if intervention and focus_only:
        required.append(
            f"The user intervenes:\n{intervention}\n\n"
            "Focus your answer on this intervention only; use the debate above as context."
        )
    else:
        if intervention:
            required.append(f"The user intervenes:\n{intervention}\nTake this intervention into account.")
        required.append(f"Answer {other}'s last reply. {DEBATE_MODE_INSTRUCTIONS[mode]}")
    history = [exchange_text(e, aliases) for e in reversed(earlier)]
    return fit_sections(head, history, required, budget, system, shrink=("tail", shrink))


def summary_prompt(
    previous: Optional[str], exchanges: list[dict], subject: str, max_tokens: int, aliases: dict, budget: int
) -> tuple[str, str]:
    system = (
        "You condense debates. Write a faithful, neutral summary that keeps each participant's positions, "
        f"arguments and points of agreement and disagreement, in at most {max_tokens} tokens. "
        "Write in the language of the debate."
    )
    head = [f"Debate subject:\n{subject}"]
    if previous:
        head.append(f"Summary of the earlier part of the debate:\n{previous}")
    history = [exchange_text(e, aliases) for e in reversed(exchanges)]
    tail = ["Write the updated summary of the whole debate."]
    return system, fit_sections(head, history, tail, budget, system, shrink=("head", 0))


def synthesis_prompt(
    mode: str,
    subject: str,
    exchanges: list[dict],
    summary: Optional[str],
    aliases: dict,
    locale: Optional[str],
    budget: int,
) -> tuple[str, str, bool]:
    """Returns (system, prompt, whether the context summary stood in for older turns)."""
    system = (
        "You are an expert analyst of debates. "
        f"{SYNTHESIS_INSTRUCTIONS.get(mode, SYNTHESIS_INSTRUCTIONS['balanced'])} "
        f"Use Markdown headings and lists. {language_instruction(locale)}"
    )
    history = [exchange_text(e, aliases) for e in reversed(exchanges)]
    room = budget - estimate_tokens(system) - estimate_tokens(subject) - 64
    fits_whole = sum(estimate_tokens(h) + 1 for h in history) <= room
    head = [f"Debate subject:\n{subject}"]
    used_summary = bool(summary) and not fits_whole
    if used_summary:
        head.append(f"Summary of the earlier part of the debate:\n{summary}")
    tail = ["Write the analysis of the debate above."]
    return system, fit_sections(head, history, tail, budget, system, shrink=("head", 0)), used_summary
