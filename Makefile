# bkr98: every target sets itself up on a fresh Debian machine.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
PACKAGES   := build-essential cmake pkg-config libgtest-dev lrzsz valgrind clang libclang-rt-14-dev \
              nasm g++-multilib libunicorn-dev libfreetype-dev libpng-dev xfonts-intl-japanese xfonts-base mtools tmux

.PHONY: all deps build test demo bench disk clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

# Every test, then the unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short bounded run of each fuzzer.
test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBKR98_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target bkr_unit_tests
	cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp ctest -L unit --output-on-failure -j$(JOBS)
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBKR98_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_frames fuzz_blocks fuzz_file_info fuzz_quickvan
	./scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

demo: build
	./scripts/demo.sh $(BUILD)/bkr98

bench: build
	./scripts/bench.sh $(BUILD)

# BKR98.FDI, the 2HD floppy image with the .EXE programs and READ.ME.
disk: build
	cmake --build $(BUILD) --target disk
	@echo "$(BUILD)/BKR98.FDI"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
