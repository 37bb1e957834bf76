import uuid

import pytest

from app.pricing import TABLE_PATH, cost_eur, price_of
from tests.conftest import BACKEND, completed, outputs, run_request, stream

INTERFACE_TABLE = BACKEND.parent / "web" / "core" / "models" / "modelPrices.json"


def test_the_service_prices_from_a_current_copy_of_the_interface_table():
    assert (
        TABLE_PATH.read_bytes() == INTERFACE_TABLE.read_bytes()
    ), "backend/app/model_prices.json differs from web/core/models/modelPrices.json: run `make prices`"


# The interface's own cases (web/core/models/pricing.test.ts), euros per token.
@pytest.mark.parametrize(
    "model, provider, per_in, per_out",
    [
        ("gpt-5.5", "openai", 0.0000046, 0.0000276),
        ("gpt-4o", "OpenAI", 0.0000023, 0.0000092),
        ("GPT-4O", "openai", 0.0000092, 0.0000276),  # the id's case matters: the provider's fallback
        ("unlisted", "anthropic", 0.00000276, 0.0000138),
        ("jamba-large", "ai21", 0.00000184, 0.00000736),  # ai21's rows are per million tokens
        ("x", "somebody", 0.0000092, 0.0000276),
        ("x", None, 0.0000092, 0.0000276),
        ("gemma3:4b", "OLLAMA", 0, 0),
    ],
)
def test_prices_are_the_interface_prices(model, provider, per_in, per_out):
    p_in, p_out = price_of(model, provider)
    assert p_in / 1e6 == pytest.approx(per_in, abs=1e-15) and p_out / 1e6 == pytest.approx(per_out, abs=1e-15)
    assert cost_eur(model, provider, 1000, 2000) == pytest.approx(1000 * per_in + 2000 * per_out, abs=1e-8)


def test_a_gpt_5_5_answer_costs_what_the_interface_shows(client, fake):
    fake.reset(
        {
            "models": {
                "gpt-5.5": {"tokens_in": 1200, "tokens_out": 800},
                "claude-sonnet-4-6": {"tokens_in": 1000, "tokens_out": 500},
            }
        }
    )
    turn = completed(stream(client, run_request(str(uuid.uuid4()), models=("gpt-5.5", "claude-sonnet-4-6"))))["turn"]
    assert outputs(turn)["gpt-5.5"]["cost_eur"] == pytest.approx(1200 * 0.0000046 + 800 * 0.0000276, abs=1e-8)
