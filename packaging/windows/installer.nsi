; The launcher's per-user installer: no elevation, installed under
; $LOCALAPPDATA\Programs, its own entry in "Apps & features".
;
; Defines (makensis -D...):
;   VERSION       the launcher's version, x.y.z
;   FILE_VERSION  the same with four numbers, x.y.z.w
;   LAUNCHER_EXE  the file installed as nimbo-launcher.exe
;   LOADER_DLL    the file installed as WebView2Loader.dll
;   ICON          the launcher's icon (.ico)
;   OUTFILE       where the installer is written
;
; Command line (what the launcher's updater passes):
;   /S            silent: no window, no question
;   /P            passive: a progress window only, no question
;   /R            start the launcher when done
;   /UPDATE       replace the files of the existing install; a running
;                 launcher is closed and awaited first
;   /ARGS ...     everything after it is the launcher's command line
; The uninstaller keeps the game client folder "mp" unless the player says
; otherwise; silently it keeps it unless given /REMOVECLIENT.

Target amd64-unicode
Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A signed release signs the uninstaller too, before it is packed: the command
; gets the uninstaller's path and must answer 0.
!ifdef SIGN_UNINSTALLER
    !uninstfinalize '${SIGN_UNINSTALLER} "%1"' = 0
!endif

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"

!define PRODUCT "Nimbo RP Launcher"
!define PUBLISHER "nimborp"
!define EXE "nimbo-launcher.exe"
; The launcher's identifier (src/base/product.hpp): its web view keeps its
; profile in $LOCALAPPDATA\<identifier>\WebView2.
!define IDENTIFIER "com.nimborp.launcher"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${FILE_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=0 "OriginalFilename" "nimbo-launcher-setup.exe"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; NSIS's stock Ukrainian has misspellings and calques; these pages say it in
; our own words. A per-user install replaces no shared files, so there is no
; advice to close other programs.
!define MUI_ABORTWARNING_TEXT "Перервати встановлення ${PRODUCT}?"

Var Passive
Var Update
Var StartAfter
Var LauncherArgs
Var RemoveClient

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenUnattended
!define MUI_WELCOMEPAGE_TITLE "Вас вітає програма встановлення ${PRODUCT}"
!define MUI_WELCOMEPAGE_TEXT "Програма встановить ${PRODUCT} для вашого облікового запису Windows.$\r$\n$\r$\nНатисніть «Встановити», щоб почати."
!insertmacro MUI_PAGE_WELCOME
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Встановлення перервано"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "${PRODUCT} не встановлено до кінця."
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenUnattended
!define MUI_FINISHPAGE_TITLE "${PRODUCT} встановлено"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} встановлено на цей комп’ютер.$\r$\n$\r$\nНатисніть «Готово», щоб закрити програму встановлення."
!define MUI_FINISHPAGE_BUTTON "&Готово"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartLauncher
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_HEADER_TEXT "Видалення ${PRODUCT}"
!define MUI_PAGE_HEADER_SUBTEXT "Видалення ${PRODUCT} з цього комп’ютера."
!define MUI_UNCONFIRMPAGE_TEXT_TOP "${PRODUCT} буде видалено з цього комп’ютера. Натисніть «Видалити», щоб почати."
!insertmacro MUI_UNPAGE_CONFIRM
;   The install page's abort texts may still stand: these replace them.
!ifdef MUI_INSTFILESPAGE_ABORTHEADER_TEXT
    !undef MUI_INSTFILESPAGE_ABORTHEADER_TEXT
    !undef MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT
!endif
!define MUI_INSTFILESPAGE_ABORTHEADER_TEXT "Видалення перервано"
!define MUI_INSTFILESPAGE_ABORTHEADER_SUBTEXT "${PRODUCT} видалено не до кінця."
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Ukrainian"

; The window titles put the action first, as Windows does.
Caption "Встановлення ${PRODUCT}"
UninstallCaption "Видалення ${PRODUCT}"

LangString ^ClickInstall ${LANG_UKRAINIAN} "Натисніть «Встановити», щоб почати."
LangString ^ClickUninstall ${LANG_UKRAINIAN} "Натисніть «Видалити», щоб почати."
LangString WebView2Missing ${LANG_UKRAINIAN} "Для роботи ${PRODUCT} потрібен Microsoft Edge WebView2 Runtime, але на цьому комп’ютері його не знайдено.$\r$\n$\r$\nВідкрити сторінку Microsoft, звідки можна завантажити WebView2?"
LangString LauncherStillRunning ${LANG_UKRAINIAN} "${PRODUCT} досі працює й не дає замінити свої файли. Закрийте його й натисніть «Повторити»."
LangString RemoveClientQuestion ${LANG_UKRAINIAN} "Видалити також мультиплеєр (папка «mp»)?$\r$\n$\r$\nЯкщо його залишити, не доведеться завантажувати знову."

; True when the switch stands on the command line on its own.
!macro HasSwitch PARAMS SWITCH RESULT
    ClearErrors
    ${GetOptions} "${PARAMS}" "${SWITCH}" $R9
    ${If} ${Errors}
        StrCpy ${RESULT} 0
    ${Else}
        StrCpy ${RESULT} 1
    ${EndIf}
!macroend

; Leading spaces off a variable.
!macro _TrimLeft VAR
    ${Do}
        StrCpy $R8 ${VAR} 1
        ${If} $R8 != " "
            ${Break}
        ${EndIf}
        StrCpy ${VAR} ${VAR} "" 1
    ${Loop}
!macroend
!define TrimLeft "!insertmacro _TrimLeft"

Function .onInit
    SetShellVarContext current
    ${GetParameters} $R0
    ; The launcher's own arguments follow /ARGS; the switches come before it,
    ; so they are read only from that part, never from the launcher's.
    StrCpy $LauncherArgs ""
    StrCpy $R1 $R0
    ClearErrors
    ${WordFind} "$R0" "/ARGS" "E+1{" $R1
    ${IfNot} ${Errors}
        ${WordFind} "$R0" "/ARGS" "+1}" $LauncherArgs
        ${TrimLeft} $LauncherArgs
    ${Else}
        StrCpy $R1 $R0
    ${EndIf}
    !insertmacro HasSwitch "$R1" "/P" $Passive
    !insertmacro HasSwitch "$R1" "/UPDATE" $Update
    !insertmacro HasSwitch "$R1" "/R" $StartAfter
    ${If} $Passive == 1
        SetAutoClose true
    ${EndIf}
FunctionEnd

Function SkipWhenUnattended
    ${If} $Passive == 1
    ${OrIf} $Update == 1
        Abort
    ${EndIf}
FunctionEnd

Function StartLauncher
    Exec '"$INSTDIR\${EXE}" $LauncherArgs'
FunctionEnd

; A running launcher holds its executable, which then cannot be replaced.
; Only this player's own launcher is asked: it is found by its host window
; (the launcher's NimboLauncherHost) on this desktop, which no other user's
; session shares, where a match by the program's name would reach every
; user's launcher and stall on the ones it may not end. It is asked to quit,
; as its tray's quit item would (it closes its web view first), ended if it
; has not gone after a while, and its process awaited, so that its files are
; free. Only the program is ended; the player's data is never touched here.
!define HOST_WINDOW_CLASS "NimboLauncherHost"
!define SYNCHRONIZE 0x00100000
!define PROCESS_TERMINATE 0x0001
!define AWAIT_ACCESS 0x00100001
Function CloseRunningLauncher
    StrCpy $R2 0
    StrCpy $R5 0
    ${Do}
        FindWindow $R3 "${HOST_WINDOW_CLASS}"
        ${If} $R3 == 0
            Call AwaitClosedLauncher
            ${Break}
        ${EndIf}
        System::Call "user32::GetWindowThreadProcessId(p R3, *i 0 R5)"
        ${If} $R2 < 32
            SendMessage $R3 ${WM_CLOSE} 0 0 /TIMEOUT=1000
        ${Else}
            System::Call "kernel32::OpenProcess(i ${PROCESS_TERMINATE}, i 0, i R5) p .R6"
            ${If} $R6 != 0
                System::Call "kernel32::TerminateProcess(p R6, i 1)"
                System::Call "kernel32::CloseHandle(p R6)"
            ${EndIf}
        ${EndIf}
        System::Call "kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i R5) p .R6"
        ${If} $R6 != 0
            System::Call "kernel32::WaitForSingleObject(p R6, i 250)"
            System::Call "kernel32::CloseHandle(p R6)"
        ${Else}
            Sleep 250
        ${EndIf}
        ${If} $R2 >= 60
            ${If} ${Silent}
            ${OrIf} $Passive == 1
                SetErrorLevel 5
                Quit
            ${EndIf}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(LauncherStillRunning)" IDRETRY +3
            SetErrorLevel 5
            Quit
            StrCpy $R2 0
        ${EndIf}
        IntOp $R2 $R2 + 1
    ${Loop}
FunctionEnd

; The window goes first; the process still holds its executable while it
; closes its web view (up to a few seconds), or merely while it is torn down.
; $R5 is the process of the last window seen, 0 when there was none.
Function AwaitClosedLauncher
    ${If} $R5 == 0
        Return
    ${EndIf}
    System::Call "kernel32::OpenProcess(i ${AWAIT_ACCESS}, i 0, i R5) p .R6"
    ${If} $R6 == 0
        Return
    ${EndIf}
    System::Call "kernel32::WaitForSingleObject(p R6, i 10000) i .R7"
    ${If} $R7 != 0
        System::Call "kernel32::TerminateProcess(p R6, i 1)"
        System::Call "kernel32::WaitForSingleObject(p R6, i 5000)"
    ${EndIf}
    System::Call "kernel32::CloseHandle(p R6)"
FunctionEnd

; The Evergreen runtime registers its version ("pv") per machine or per
; user, under the 32-bit view on 64-bit Windows.
Function WebView2Installed
    StrCpy $R5 0
    ${ForEach} $R6 0 3 + 1
        ${Select} $R6
        ${Case} 0
            ReadRegStr $R7 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
        ${Case} 1
            ReadRegStr $R7 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
        ${Case} 2
            ReadRegStr $R7 HKCU "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
        ${Case} 3
            ReadRegStr $R7 HKCU "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
        ${EndSelect}
        ${If} $R7 != ""
        ${AndIf} $R7 != "0.0.0.0"
            StrCpy $R5 1
        ${EndIf}
    ${Next}
    Push $R5
FunctionEnd

Section "Install"
    SetShellVarContext current
    Call CloseRunningLauncher
    SetOutPath "$INSTDIR"
    SetOverwrite on
    ClearErrors
    File "/oname=${EXE}" "${LAUNCHER_EXE}"
    File "/oname=WebView2Loader.dll" "${LOADER_DLL}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; A file that could not be written would leave a launcher that is half
    ; old and half new: say so with the exit code rather than succeed.
    ${If} ${Errors}
        SetErrorLevel 2
        Abort
    ${EndIf}

    ; An update keeps the shortcuts the player kept, and only those.
    ${If} $Update == 0
    ${OrIf} ${FileExists} "$SMPROGRAMS\${PRODUCT}.lnk"
        CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    ${EndIf}
    ${If} $Update == 0
    ${OrIf} ${FileExists} "$DESKTOP\${PRODUCT}.lnk"
        CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    ${EndIf}

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE}",0'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; Only the program's own files count, not the game client below it.
    ${GetSize} "$INSTDIR" "/S=0K /G=0" $R0 $R1 $R2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $R0

    Call WebView2Installed
    Pop $R0
    ${If} $R0 == 0
    ${AndIfNot} ${Silent}
    ${AndIf} $Passive == 0
        MessageBox MB_YESNO|MB_ICONINFORMATION "$(WebView2Missing)" IDNO +2
        ExecShell "open" "${WEBVIEW2_PAGE}"
    ${EndIf}

    ${If} $StartAfter == 1
        Call StartLauncher
    ${EndIf}
SectionEnd

Function un.onInit
    SetShellVarContext current
    ${GetParameters} $R0
    !insertmacro HasSwitch "$R0" "/REMOVECLIENT" $RemoveClient
FunctionEnd

Section "Uninstall"
    SetShellVarContext current
    ${IfNot} ${Silent}
    ${AndIf} $RemoveClient == 0
    ${AndIf} ${FileExists} "$INSTDIR\mp\*.*"
        MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(RemoveClientQuestion)" IDNO +2
        StrCpy $RemoveClient 1
    ${EndIf}

    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$DESKTOP\${PRODUCT}.lnk"
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\WebView2Loader.dll"
    Delete "$INSTDIR\nimbo-launcher-log.log"
    Delete "$INSTDIR\nimbo-launcher-errors.log"
    ${If} $RemoveClient == 1
        RMDir /r "$INSTDIR\mp"
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}\WebView2"
    RMDir "$LOCALAPPDATA\${IDENTIFIER}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
