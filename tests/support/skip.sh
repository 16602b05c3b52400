# shellcheck shell=bash
# kuvra_skip REASON: a test script that cannot run here exits 77 (CTest's "skipped"); in CI (CI
# set) it fails instead, because a skipped test there would pass without checking anything.
kuvra_skip() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: skipped in CI, which counts as a failure: $*" >&2
    exit 1
  fi
  echo "SKIP: $*" >&2
  exit 77
}
