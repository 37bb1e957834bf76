# Two commands set up a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: setup web build run test clean

setup:
	bash scripts/bootstrap.sh

web: setup
	cd web && npm run build

build: web
	cmake -S . -B build
	cmake --build build -j$(JOBS)

run: build
	./build/quillastro

test: build
	bash scripts/test-all.sh

clean:
	rm -rf build web/dist
