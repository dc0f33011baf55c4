# Values the scripts share; sourced, not run.
# shellcheck shell=bash

# Parallel jobs for builds, tests and mutants: MIRVAK_JOBS, else one per CPU.
# shellcheck disable=SC2034
mirvak_jobs=${MIRVAK_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The section of MirvakSr.ini that holds the saver's settings.
# shellcheck disable=SC2034
mirvak_settings_section='Screen Saver.MIRVAK Screen Saver'
