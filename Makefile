# The two commands: `make run` and `make test`. Both install what is missing
# from Debian, configure, build and then run.

BUILD     ?= build
PRESET    ?= default
JOBS      ?= $(shell nproc)
VBLANKS   ?= 600
FUZZ_SECONDS ?= 60
# A libFuzzer seed for repeatable runs (empty: a new one each run).
FUZZ_SEED    ?=
# How many fuzz targets run side by side.
FUZZ_JOBS    ?= 1

# Debian packages the build and the console layer's host side need.
PACKAGES := cmake ninja-build ccache g++ pkg-config \
            libgtest-dev libgmock-dev libbenchmark-dev \
            liblzo2-dev libssl-dev libspandsp-dev \
            libpng-dev libsdl2-dev libmpeg2-4-dev
# iproute2: the networked tests bring up the loopback of their own namespace.
PACKAGES += iproute2
# xvfb: the windowed match test shows its stations' windows on a virtual display.
PACKAGES += xvfb
# The script benchmark's reference: Lua 5.4 (linked into bench_script only).
PACKAGES += liblua5.4-dev
# And LuaJIT, whose interpreter is its second reference (loaded by bench_script only).
PACKAGES += libluajit-5.1-dev
# The online back end's databases: SQLite and libpq, and PostgreSQL's server
# for the test that runs two back ends on one database.
PACKAGES += libsqlite3-dev libpq-dev postgresql
# What `make fuzz` needs on top: clang and its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES := clang libclang-rt-14-dev

# ccache: the base directory is the checkout's root and directory hashing is
# off, so that a fresh clone elsewhere hits the cache this one filled.
export CCACHE_BASEDIR   := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_DIR       ?= /var/cache/vx-ccache
export CCACHE_MAXSIZE   ?= 8G
export CCACHE_COMPILERCHECK ?= content
# The GCC build's test executables share a precompiled header: ccache caches its making
# and the compiles that use it only when told that its macros and the time
# macros need not be checked.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros

.PHONY: all deps configure build run run-campaign test soak bench asan fuzz fuzz-build sanitize fuzz-seeds goldens clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The programs run headless on the sample disc folder that the build lays
# out; the host folder (host0:, host:) receives the log file, and the last
# frame is written as a PNG screenshot beside it.
RUN_FLAGS = --disc $(BUILD)/disc --host $(BUILD)/host --vblanks $(VBLANKS)
# The memory-card folder: one formatted card per port, laid out by the build.
RUN_FLAGS += --mc $(BUILD)/mc

# `make run` replays the sample disc's recorded controller input; PLAYBACK=
# (empty) plays from the live pad instead. It plays the level LEVEL (the
# sample level unless named; LEVEL= (empty) starts at the front end). Besides
# the picture at the end, it keeps the start screen as it shows at full
# brightness (VBlank 72), and the sound as skirmish.wav beside them.
PLAYBACK ?= /proj/vx2/input.ctr
# movie=NAME plays the movie of that name (the sample disc has "intro") at
# the first frame of the front end or the level.
run: build
	$(BUILD)/bin/skirmish $(RUN_FLAGS) --screenshot 72:$(BUILD)/host/startscreen.png --screenshot $(VBLANKS):$(BUILD)/host/skirmish.png --wav $(BUILD)/host/skirmish.wav $(if $(PLAYBACK),playbackfile=$(PLAYBACK)) $(if $(LEVEL),level=$(LEVEL)) $(if $(movie),movie=$(movie))

# ---- level cinematic ----
# make run also keeps a picture from inside the sample level's cinematic
# (it plays from about VBlank 390 to 520 of the run), when the run gets there.
CINEMATIC_VBLANK = 450
run: RUN_FLAGS += $(if $(shell [ $(VBLANKS) -ge $(CINEMATIC_VBLANK) ] && echo y),--screenshot $(CINEMATIC_VBLANK):$(BUILD)/host/cinematic.png)
# ---- end of level cinematic ----

# The level `make run` plays.
LEVEL ?= sample

# campaign starts as a player starts it, without a level: the sample's
# default game flow "game" on its title. The pads come from
# data/campaign.pad: past the title to the main menu's "new game", then
# forward across the first map, "gate", to its exit, on across "court" and
# into "checkpoint", within 1800 VBlanks unless VBLANKS says otherwise. The
# picture is taken in the gate, at VBlank CAMPAIGN_SHOT; a second,
# campaign_fight.png, in the checkpoint at VBlank CAMPAIGN_FIGHT_SHOT, where
# the soldier fires at the player from behind its wall. CAMPAIGN_LEVEL=NAME
# starts that level instead (a map with the game flow and mission of the
# same name, a ".msn" mission at its "Select Map" menu, a ".gfl" game flow
# on its title or at its "Select Mission" menu) with the same pads, and
# takes only the first picture; CAMPAIGN_PADS= plays from the live pad (or
# none).
CAMPAIGN_SHOT ?= 600
CAMPAIGN_FIGHT_SHOT ?= 1700
CAMPAIGN_LEVEL ?=
CAMPAIGN_PADS ?= data/campaign.pad
run-campaign: VBLANKS = 1800
run-campaign: build
	$(BUILD)/bin/campaign $(RUN_FLAGS) --screenshot $(CAMPAIGN_SHOT):$(BUILD)/host/campaign.png $(if $(CAMPAIGN_LEVEL),,--screenshot $(CAMPAIGN_FIGHT_SHOT):$(BUILD)/host/campaign_fight.png) $(if $(CAMPAIGN_PADS),--pad-script $(CAMPAIGN_PADS)) $(if $(movie),movie=$(movie)) $(CAMPAIGN_LEVEL)

# TEST_LABELS=REGEX runs only the tests whose labels match (CI's sanitizer step).
# TEST_TIMEOUT is each test's limit in seconds: a guard against hangs, raised
# for the sanitizer build, whose map runs take several times as long.
TEST_LABELS ?=
TEST_TIMEOUT ?= 600
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT) $(if $(TEST_LABELS),-L '$(TEST_LABELS)')

# The long runs that `make test` leaves out (label soak): the RUDP stations'
# 1 MB under 25 % and 40 % loss and their ten-second connection flood.
soak: build
	cd $(BUILD) && ctest -C soak -L soak --output-on-failure --timeout $(TEST_TIMEOUT)

# Runs every benchmark program (BENCH_FLAGS go to each), then repeats the
# script interpreter's ratios against Lua 5.4 and LuaJIT; fails when a program fails.
BENCH_FLAGS ?=
bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target bench_all
	@mkdir -p $(BUILD)/bench-results; status=0; for b in $(BUILD)/bin/bench_*; do \
	  [ -x $$b ] || continue; echo "== $$b"; out=$(BUILD)/bench-results/$$(basename $$b); \
	  { $$b $(BENCH_FLAGS); echo $$? > $$out.rc; } | tee $$out.txt; \
	  [ "$$(cat $$out.rc)" = 0 ] || { echo "$$b failed" >&2; status=1; }; \
	done; \
	echo "== the ratios the speed is judged by"; \
	grep -h "x Lua\|of the console's\|x plain rasteriser\|x the faster plain build\|of memcpy's bandwidth\|on one core (mark\|x faster than the console\|not measured\|helpers over one thread" $(BUILD)/bench-results/*.txt; \
	exit $$status

# The sanitizer build for the robustness tests of parsers, and the soak
# (the long network runs) under it. Leak detection is
# off: the console's memories are mappings the leak checker does not scan, so
# everything held only from EE memory would read as leaked. The check for use
# after return stays off too: its fake stacks leave the EE region.
#
# EE thread stacks lie in the shared EE memory, which a forked child shares:
# a sanitizer that forks its symbolizer while reporting from an EE thread
# loses the report. So reports stay unsymbolised (module and offset; feed them
# to addr2line or asan_symbolize afterwards), and every report ends the run
# with a failing status. The programs and tests carry the same defaults
# (console/host/Memory.cpp), so a run outside make holds to them too.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=0:detect_stack_use_after_return=0:symbolize=0:halt_on_error=1 \
                UBSAN_OPTIONS=symbolize=0:halt_on_error=1:print_stacktrace=1
asan:
	$(SANITIZER_ENV) $(MAKE) PRESET=asan BUILD=build-asan TEST_TIMEOUT=1500 test soak

# The libFuzzer targets (fuzz/): built with clang and the sanitizers in
# build-fuzz, each run for FUZZ_SECONDS on a copy of its corpus, FUZZ_JOBS
# at a time; any fault found fails.
fuzz: fuzz-build
	fuzz/run.sh build-fuzz $(FUZZ_SECONDS) "$(FUZZ_SEED)" $(FUZZ_JOBS)

# Only the fuzz preset's build (clang, through the compiler cache): CI keeps
# the targets and the clang build of the tree compiling.
fuzz-build:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	@cmake --preset fuzz >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_all

# CI's sanitizer pass: the whole tree in the fuzz preset's build (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, the same objects as the
# fuzz targets'), then the tests whose labels read outside input: files,
# resources, the memory card, the network, the online back end and the fuzz corpus
# (SANITIZE_LABELS), and the soak. The matches between station processes
# (label mp) wait on the real-time clock for minutes and add little to what
# the net label's kit traffic and the corpus reach, so CI leaves them to
# `make test`; `make sanitize SANITIZE_LABELS=.` runs every label, and
# `make asan` runs every test under the sanitizers in the GCC build.
SANITIZE_LABELS ?= ^(fuzz|files|resources|app|campaign|net|game|online|pg)$$
sanitize:
	@$(MAKE) --no-print-directory fuzz-build
	@cmake --build build-fuzz -j $(JOBS)
	cd build-fuzz && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 1500 -L '$(SANITIZE_LABELS)'
	cd build-fuzz && $(SANITIZER_ENV) ctest -C soak -L soak --output-on-failure --timeout 1500

# Writes the golden pictures of the end-to-end test (tests/e2e/golden) and
# of the sample settings menu (tests/ui/golden) anew from their runs, and the README's pictures (docs/sample_level.png,
# docs/sample_cinematic.png) as `make run` writes them; only on purpose,
# when the scene or the drawing changed (commit the result).
goldens: build
	VX_UPDATE_GOLDENS=1 $(BUILD)/bin/e2e_tests --gtest_filter='SampleLevelPictures.*'
	VX_UPDATE_GOLDENS=1 $(BUILD)/bin/e2e_tests --gtest_filter='PlayerHUDRun.*'
	VX_UPDATE_GOLDENS=1 $(BUILD)/bin/e2e_tests --gtest_filter='CampaignFight.*'
	VX_UPDATE_GOLDENS=1 unshare -rn tests/net/own_loopback.sh $(BUILD)/bin/net_tests --gtest_filter=MatchScreensRun.*
	VX_UPDATE_GOLDENS=1 $(BUILD)/bin/campaign_tests --gtest_filter='CampaignScreensRun.*'
	VX_UPDATE_GOLDENS=1 $(BUILD)/bin/ui_tests --gtest_filter='UIMenuRun.*'
	VX_UPDATE_GOLDENS=1 $(BUILD)/bin/ui_tests --gtest_filter='HUDElements.TheTestScreen*'
	$(MAKE) --no-print-directory run
	cp $(BUILD)/host/skirmish.png docs/sample_level.png
	cp $(BUILD)/host/cinematic.png docs/sample_cinematic.png

# Writes the fuzz seeds again with the project's writers (commit the result).
fuzz-seeds: build
	$(BUILD)/bin/fuzz_seeds fuzz/corpus data

clean:
	rm -rf $(BUILD) build-asan build-fuzz
