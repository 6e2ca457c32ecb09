# Front door: `make demo`, `make test`, `make bench`, `make fuzz`, `make install`.
PREFIX ?= /usr/local
BUILD  ?= build
JOBS   ?= $(shell nproc)
FUZZ_SECONDS ?= 20
CMAKE_GEN := -G Ninja

DEB_PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libbenchmark-dev tmux crashmail sharutils libhunspell-dev hunspell hunspell-en-us
.PHONY: all deps release demo test bench fuzz install clean

all: release

# Installs what a fresh Debian machine is missing (needs root or sudo).
deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

release: deps
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMEK_TESTS=OFF
	cmake --build $(BUILD)/release -j $(JOBS)

# The reader's status 1-31 only says which kinds of area got new mail (for
# a tosser), so it does not fail the demo.
demo: release
	tools/make_demo.sh $(BUILD)/demo $(BUILD)/release/app/tumek
	cd $(BUILD)/demo && { ../release/app/tumek -ctumek.cfg; s=$$?; [ $$s -lt 32 ] || exit $$s; }

test: deps
	cmake -S . -B $(BUILD)/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTUMEK_SANITIZE=ON
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ctest -j $(JOBS) --output-on-failure

bench: deps
	cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTUMEK_TESTS=OFF -DTUMEK_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench/bench_*; do [ -x "$$b" ] && { echo "== $$b"; "$$b" || exit 1; }; done; true

fuzz: deps
	CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMEK_TESTS=OFF -DTUMEK_FUZZ=ON
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	@for f in $(BUILD)/fuzz/fuzz/fuzz_*; do [ -x "$$f" ] || continue; \
	  echo "== $$f ($(FUZZ_SECONDS) s)"; \
	  mkdir -p $(BUILD)/fuzz/corpus/$$(basename $$f); \
	  log=$(BUILD)/fuzz/$$(basename $$f).log; \
	  opts=$$(cat fuzz/$$(basename $$f).options 2>/dev/null); \
	  seeds=fuzz/corpus/$$(basename $$f); [ -d $$seeds ] || seeds=; \
	  if "$$f" -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 $$opts $(BUILD)/fuzz/corpus/$$(basename $$f) $$seeds >$$log 2>&1; \
	  then tail -n 1 $$log; else tail -n 40 $$log; exit 1; fi; done

# The installed program is stripped; the build tree keeps its symbols.
install: release
	cmake --install $(BUILD)/release --prefix $(PREFIX) --strip

clean:
	rm -rf $(BUILD)
