#!/bin/sh
# Runs a command in a chosen locale: with_locale.sh en|ja LOCALE_DIR COMMAND...
# Japanese uses ja_JP.UTF-8 from $MIRVAK_JA_LOCPATH when it has one, or else builds it
# into LOCALE_DIR (the system itself has only C, C.UTF-8 and POSIX).
set -e
language=$1
locale_dir=$2
shift 2
case $language in
  ja)
    if [ -n "${MIRVAK_JA_LOCPATH:-}" ] && [ -d "$MIRVAK_JA_LOCPATH/ja_JP.UTF-8" ]; then
      locale_dir=$MIRVAK_JA_LOCPATH
    elif [ ! -d "$locale_dir/ja_JP.UTF-8" ]; then
      mkdir -p "$locale_dir"
      localedef -i ja_JP -f UTF-8 "$locale_dir/ja_JP.UTF-8" >/dev/null 2>&1 || true
    fi
    export LOCPATH=$locale_dir LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
    ;;
  *)
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset LOCPATH
    ;;
esac
export MIRVAK_EXPECT_LOCALE=$language
exec "$@"
