from fastapi.testclient import TestClient

from app.main import app


def test_health_answers_ok():
    client = TestClient(app, base_url="http://127.0.0.1:8000")
    response = client.get("/health")
    assert response.status_code == 200
    assert response.json()["status"] == "ok"
