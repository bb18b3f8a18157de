; The Windows installer: for the user who runs it, without administrator rights.
; Built by tools/make-win32-package.sh installer: makensis -DVERSION=1.0.0 -DSTAGE=folder -DOUTFILE=setup.exe
; STAGE holds zendro-create.exe, zdr-dump.exe, README.txt, LICENSE.txt and the manual pages.
;
; Silent: setup.exe /S installs; uninstall.exe /S removes everything, the settings too, unless
; /KEEPSETTINGS is given (asked otherwise).

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Zendro Create"
!define PUBLISHER "Quorvia"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZendroCreate"
!define VERB_KEY "Software\Classes\SystemFileAssociations\.gpx\shell\ZendroCreate"
!define APPLICATION_KEY "Software\Classes\Applications\zendro-create.exe"
!define SETTINGS_KEY "Software\QuorviaSoft\gpxtozendro"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) 2026 the Zendro Create developers"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE.txt"

Section "Install"
  SetOutPath "$INSTDIR"
  File "${STAGE}\zendro-create.exe"
  File "${STAGE}\zdr-dump.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\zendro-create.txt"
  File "${STAGE}\zdr-dump.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zendro-create.exe"
  CreateShortcut "$SENDTO\${PRODUCT}.lnk" "$INSTDIR\zendro-create.exe"

  ; "Convert with Zendro Create" on every .gpx file, whatever program opens them.
  WriteRegStr HKCU "${VERB_KEY}" "" "Convert with ${PRODUCT}"
  WriteRegStr HKCU "${VERB_KEY}" "MUIVerb" "Convert with ${PRODUCT}"
  WriteRegStr HKCU "${VERB_KEY}" "Icon" "$INSTDIR\zendro-create.exe"
  WriteRegStr HKCU "${VERB_KEY}\command" "" '"$INSTDIR\zendro-create.exe" "%1"'
  ; "Open with": the program for .gpx files among those offered.
  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\zendro-create.exe" "%1"'
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".gpx" ""
  WriteRegStr HKCU "Software\Classes\.gpx\OpenWithList\zendro-create.exe" "" ""

  ; Listed in "Apps", with what the list shows.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zendro-create.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\zendro-create.exe"
  Delete "$INSTDIR\zdr-dump.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\zendro-create.txt"
  Delete "$INSTDIR\zdr-dump.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: files the user put there stay.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SENDTO\${PRODUCT}.lnk"

  DeleteRegKey HKCU "${VERB_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Classes\SystemFileAssociations\.gpx\shell"
  DeleteRegKey /ifempty HKCU "Software\Classes\SystemFileAssociations\.gpx"
  DeleteRegKey HKCU "${APPLICATION_KEY}"
  DeleteRegKey HKCU "Software\Classes\.gpx\OpenWithList\zendro-create.exe"
  DeleteRegKey /ifempty HKCU "Software\Classes\.gpx\OpenWithList"
  DeleteRegKey /ifempty HKCU "Software\Classes\.gpx"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The settings (templates, icon, the last file) stay for a later install if the user wants.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/KEEPSETTINGS" $1
  IfErrors 0 keep
  MessageBox MB_YESNO|MB_ICONQUESTION "Keep your settings (the templates, the icon and the last file) for a later install?" /SD IDNO IDYES keep
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\QuorviaSoft"
  keep:
SectionEnd
