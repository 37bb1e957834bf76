from fastapi import FastAPI

app = FastAPI(title="Quillastro orchestration service")


@app.get("/health")
async def health() -> dict:
    return {"status": "ok"}
