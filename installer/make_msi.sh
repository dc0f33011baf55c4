#!/usr/bin/env bash
# Builds the Windows Installer package from a folder holding MirvakScr.scr, mirvak.exe and
# MirvakScr.txt: make_msi.sh WXS STAGE_DIR VERSION OUT.msi
#
# wixl writes the package from the WiX source; what wixl cannot express is added to its
# database afterwards: the RemoveFile rows of the Start-menu folder, of the settings file
# and of its virtualised copy (whose folder properties are set only when the removal
# asks for it), and the command-line options among the properties passed on to the
# elevated part of a per-machine install.
set -euo pipefail
wxs=$1 stage=$2 version=$3 out=$4
work=$out.tmp
rm -f "$work"
# wixl takes the files' names relative to its working folder.
(cd "$stage" && wixl -a x86 -D Version="$version" -D ScrFile=MirvakScr.scr -D ToolFile=mirvak.exe \
   -D ReadmeFile=MirvakScr.txt -o "$work" "$wxs")
msibuild "$work" -q "INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode) VALUES ('MenuFolder', 'Readme', '', 'MenuFolder', 2)"
msibuild "$work" -q "INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode) VALUES ('SettingsFile', 'Saver', 'MirvakSr.ini', 'MIRVAK_SETTINGS_DIR', 2)"
msibuild "$work" -q "UPDATE Property SET Value = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;SETSAVER;CONFIGURE;REMOVESETTINGS' WHERE Property = 'SecureCustomProperties'"
msibuild "$work" -q "INSERT INTO RemoveFile (FileKey, Component_, FileName, DirProperty, InstallMode) VALUES ('SettingsCopy', 'Saver', 'MirvakSr.ini', 'MIRVAK_SETTINGS_COPY_DIR', 2)"
mv -f "$work" "$out"
