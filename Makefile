# Ombrix — the two commands of the README, plus benchmarks and fuzzing.
.PHONY: run test bench fuzz build clean

run:
	@scripts/run

test:
	@scripts/test

bench:
	@scripts/bench

# The fuzz targets, FUZZ_SECONDS each (default 10 minutes).
fuzz:
	@scripts/build asan && scripts/fuzz $${FUZZ_SECONDS:-600}

build:
	@scripts/build app

clean:
	rm -rf build web/dist
