# The two everyday commands: `make play` and `make test`. Both install what a fresh Debian
# machine lacks first.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: setup build play test test-sanitize bench assets collector package clean web serve-web test-web

setup:
	@bash scripts/setup.sh

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default -j $(JOBS)

play: build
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
collector: build
	@bash scripts/collector.sh

# A Debian package of the game, in build/default/packages.
package: build
	@cmake --build --preset default --target package

assets: build
	@./build/default/tools/assetgen/fruitmerge-assetgen assets

# The game for the browser, in build/web (see README: "In a browser, on a phone").
web:
	@bash scripts/web-build.sh

# Serves build/web on 127.0.0.1:8080; WEB_ADDRESS=0.0.0.0 (or another address) only when asked.
WEB_ADDRESS ?= 127.0.0.1
WEB_PORT ?= 8080
serve-web: web
	@bash scripts/serve-web.sh $(WEB_ADDRESS) $(WEB_PORT)

# Builds the web target and plays it in headless chromium.
test-web: build
	@bash scripts/web-ci.sh

clean:
	@rm -rf build
