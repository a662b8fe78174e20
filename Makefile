# The two everyday commands: `make play` and `make test`. Both install what a fresh Debian
# machine lacks first: `make play` only what building and playing need (no test tools, no npm),
# `make test` the test tools too.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: setup setup-play build play test test-sanitize bench assets collector package clean web serve-web test-web

setup:
	@bash scripts/setup.sh test

setup-play:
	@bash scripts/setup.sh play

build: setup
	@cmake --preset default -DFRUITMERGE_TESTS=ON -DFRUITMERGE_BENCH=ON >/dev/null
	@cmake --build --preset default -j $(JOBS)

# Without the test tools the tests and benchmarks are left out of the build; with them the build
# folder keeps what it was configured with. Only the game itself is built.
PLAY_CONFIGURE = $(shell bash scripts/setup.sh --missing test >/dev/null 2>&1 || \
  echo -DFRUITMERGE_TESTS=OFF -DFRUITMERGE_BENCH=OFF)
play: setup-play
	@cmake --preset default $(PLAY_CONFIGURE) >/dev/null
	@cmake --build --preset default -j $(JOBS) --target fruitmerge
	@./build/default/fruitmerge $(ARGS)

test: build
	@ctest --preset default

test-sanitize: setup
	@cmake --preset sanitize >/dev/null
	@cmake --build --preset sanitize -j $(JOBS)
	@ctest --preset sanitize

bench: build
	@bash bench/run.sh

# The local event collector where the committed settings point; `make play` in another terminal
# delivers to it.
collector: setup-play
	@cmake --preset default $(PLAY_CONFIGURE) >/dev/null
	@cmake --build --preset default -j $(JOBS) --target fruitmerge-collector
	@bash scripts/collector.sh

# A Debian package of the game, in build/default/packages.
package: build
	@cmake --build --preset default --target package

assets: build
	@./build/default/tools/assetgen/fruitmerge-assetgen assets

# The game for the browser, in build/web (see README: "In a browser, on a phone").
web:
	@bash scripts/web-build.sh

# Serves build/web on 127.0.0.1:8080; WEB_ADDRESS=0.0.0.0 (or another address) only when asked;
# WEB_HTTPS=1 over HTTPS, passing /ev on to the collector (WEB_COLLECTOR=URL for another one).
WEB_ADDRESS ?= 127.0.0.1
WEB_PORT ?= 8080
serve-web: web
	@bash scripts/serve-web.sh $(WEB_ADDRESS) $(WEB_PORT)

# Builds the web target and plays it in headless chromium.
test-web: build
	@bash scripts/web-ci.sh

clean:
	@rm -rf build
