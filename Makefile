# Ombrix — the two commands of the README, plus benchmarks.
.PHONY: run test bench build clean

run:
	@scripts/run

test:
	@scripts/test

bench:
	@scripts/bench

build:
	@scripts/build app

clean:
	rm -rf build web/dist
