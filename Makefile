# A thin layer over CMake: `make run` shows the library at work, `make test`
# builds and runs every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
TOOL := $(BUILD_DIR)/tools/errorlog

.PHONY: all build run test clean

all: build

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The typical event: a controller command fails with status 0x02 and sense
# key 5, ASC 0x88, ASCQ 0x52. The example logs it to the console and to a
# log file; the tool folds and describes it.
run: build
	rm -f $(BUILD_DIR)/typical_event.log
	$(BUILD_DIR)/examples/typical_event $(BUILD_DIR)/typical_event.log
	cat $(BUILD_DIR)/typical_event.log
	$(TOOL) sense 0x02 '70 00 05 00 00 00 00 0a 00 00 00 00 88 52'
	$(TOOL) describe 0x45885202

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

clean:
	rm -rf $(BUILD_DIR)
