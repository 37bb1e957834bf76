# Two commands set up a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: setup web build run test clean prices

setup:
	bash scripts/bootstrap.sh

# The interface is built again only when a file it is built from changed (its
# tests, browser tests and benchmarks are not among them): the native build then
# finds the same files and leaves the program as it is.
WEB_INPUTS := $(shell find web -path web/node_modules -prune -o -path web/dist -prune -o -path web/e2e -prune \
	-o -path web/bench -prune -o -path web/test -prune -o -type f ! -name '*.test.*' -print 2>/dev/null)

web: setup web/dist/index.html

web/dist/index.html: $(WEB_INPUTS) | setup
	cd web && npm run build
	touch $@

# The build also compiles the service's bytecode: its start then reads it
# instead of compiling its modules, even where writing bytecode is off.
build: web
	cmake -S . -B build
	cmake --build build -j$(JOBS)
	backend/venv/bin/python -m compileall -q backend/app

run: build
	./build/quillastro

test: build
	bash scripts/test-all.sh

.PHONY: format format-check lint

# Rewrites every layer's files in their formatter's layout.
format: setup
	bash scripts/lint.sh format

# Formatters in check mode and the fast linters, as `make test` runs them.
format-check: setup
	bash scripts/lint.sh check

# clang-tidy over src/ (from build/compile_commands.json), eslint and flake8.
lint: build
	bash scripts/lint.sh lint

# The service prices answers from its copy of the interface's price table;
# backend/tests/test_pricing.py fails while the copy is out of date.
prices:
	cp web/core/models/modelPrices.json backend/app/model_prices.json

clean:
	rm -rf build web/dist
