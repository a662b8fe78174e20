# The two everyday commands: `make play` and `make test`. Both install what a fresh Debian
# machine lacks first.
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: setup build play test test-sanitize bench assets collector package clean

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

clean:
	@rm -rf build
