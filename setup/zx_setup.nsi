; The update setup of the companion programs: puts zx_agent.exe, zx_excel.dll and update.exe into
; the main program's folder, also while they run, writes the agent's autostart value and the
; uninstaller zx_uninstall.exe. Built by scripts/make-setup.sh:
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.0 -DPROGRAMS=<folder of the three and zx_pending.exe>
;            -DOUTFILE=<setup> [-DSIGN_UNINSTALLER=<a command that signs the file it is given in place>]
;            zx_setup.nsi
;
; setup.exe [/S] [/D=DIR]     /S: no window, no box; /D: the folder (otherwise the parent of the
;                             "Updates" folder it runs from, beside Zavrometix.exe, or
;                             "<Program Files (32-bit)>\Zavrometix")
; zx_uninstall.exe /S _?=DIR  closes the agent, removes the value and the programs; returns when done
;
; Exit codes (docs/deployment.md and the package's README.txt repeat this table word for word):
;
;   setup.exe
;     0     done: the three programs, the autostart value and zx_uninstall.exe are in place.
;     1, 2  cancelled, or failed in the installer engine (a damaged setup file), before anything
;           was changed.
;     3     a program could not be replaced: all three are the ones the folder had before.
;     4     the three programs were replaced, but the autostart value, zx_uninstall.exe or the
;           clean-up of the operations left for the next restart could not be written; the
;           details (not shown with /S) name which.
;     5     a program could not be replaced, and an old one could not be put back: it is left
;           under its .oldN name, the folder holds mixed versions; the details name it.
;   Not the setup's own, seen by whoever starts it:
;     1223  the elevation prompt was declined (ShellExecuteEx fails with ERROR_CANCELLED):
;           nothing was installed.
;     740   started without the shell (CreateProcess) by a process that is not elevated
;           (ERROR_ELEVATION_REQUIRED): nothing was installed.
;   zx_uninstall.exe
;     0     done: the autostart value and the programs are removed, a program still in use at
;           the next restart.
;     1, 2  cancelled, or failed in the installer engine, before anything was changed.
;     4     the programs were removed, but the autostart value could not be.

Unicode true
SetCompressor /SOLID lzma
; No build time reaches the setup, so that two builds of one tree give the same bytes.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true
ManifestSupportedOS all
AllowSkipFiles off

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh
!include x64.nsh

!ifndef VERSION
  !error "VERSION must be defined"
!endif
!ifndef PROGRAMS
  !error "PROGRAMS, the folder of the programs, must be defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE must be defined"
!endif

; The uninstaller is signed as it is built, and the setup writes it out unchanged. Signed after
; the build instead, a setup would hand its uninstaller its own (signed) program header, with a
; signature entry that points past the uninstaller's end.
!ifdef SIGN_UNINSTALLER
  !uninstfinalize '"${SIGN_UNINSTALLER}" "%1"' = 0
!endif

!define MAIN_PROGRAM "Zavrometix.exe"
!define AGENT "zx_agent.exe"
!define PLUGIN "zx_excel.dll"
!define UPDATER "update.exe"
!define UNINSTALLER "zx_uninstall.exe"
!define AGENT_WINDOW_CLASS "TForm1"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define AUTOSTART_VALUE "Zavrometix Agent"
!define CLOSE_WAIT_MS 60000
!define SYNCHRONIZE 0x00100000
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
!define TH32CS_SNAPPROCESS 2
!define PROCESSENTRY32W_SIZE 556
!define PENDING_HELPER "zx_pending.exe"
!define PROFILE_LIST "SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList"
!define EXIT_NOT_REPLACED 3
!define EXIT_NOT_WRITTEN 4
!define EXIT_NOT_PUT_BACK 5

Name "Zavrometix"
Caption "Zavrometix – doprovodné programy ${VERSION}"
UninstallCaption "Zavrometix – odebrání doprovodných programů"
OutFile "${OUTFILE}"
ShowInstDetails show
ShowUninstDetails show
; Run by update.exe, the setup shows its progress and closes itself: nobody waits at a button.
AutoCloseWindow true
BrandingText "Zavrometix ${VERSION}"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_INSTFILESPAGE_FINISHHEADER_TEXT "Hotovo"
!define MUI_INSTFILESPAGE_FINISHHEADER_SUBTEXT "Doprovodné programy Zavrometix jsou nainstalovány."
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Czech"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductName" "Zavrometix"
VIAddVersionKey /LANG=${LANG_CZECH} "FileDescription" "Zavrometix – doprovodné programy (instalace)"
VIAddVersionKey /LANG=${LANG_CZECH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_CZECH} "LegalCopyright" "Zavrometix"

Var AgentPath      ; the agent's full path, as Windows reports a process's program file
Var ClosingStarted ; GetTickCount when the agent was asked to close
Var Failed         ; the program that could not be replaced, or empty
Var OldAgent       ; where each old program was moved aside, or empty
Var OldPlugin
Var OldUpdater
Var NewAgent       ; 1 once the new program is in place
Var NewPlugin
Var NewUpdater
Var NotPutBack     ; the old programs left under their .oldN names, or empty
Var NotWritten     ; what could not be written after the programs, or empty

; ---------------------------------------------------------------------------------------------
; Closing the agent of the folder. Its window goes at once, its process may live on to the end of
; its reminder check: the process is found by its program file and awaited, a minute at most.

!macro AgentFunctions un
; The program file of process $0, in $1 (empty when the system does not say).
Function ${un}ImageOfProcess
  StrCpy $1 ""
  System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r0) p .r2'
  ${If} $2 P<> 0
    System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r1, *i ${NSIS_MAX_STRLEN})'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
FunctionEnd

; Asks every agent of the folder to close: WM_CLOSE to each of its windows of the agent's class.
Function ${un}AskAgentToClose
  System::Call 'kernel32::GetTickCount() i .s'
  Pop $ClosingStarted
  StrCpy $3 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r3, w "${AGENT_WINDOW_CLASS}", p 0) p .r3'
    ${If} $3 P= 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r3, *i .r0)'
    Call ${un}ImageOfProcess
    ${If} $1 == $AgentPath
      System::Call 'user32::PostMessageW(p r3, i ${WM_CLOSE}, p 0, p 0)'
    ${EndIf}
  ${Loop}
FunctionEnd

; Waits for every process of the agent's program file to end, until a minute after the request.
Function ${un}WaitForAgent
  System::Call 'kernel32::CreateToolhelp32Snapshot(i ${TH32CS_SNAPPROCESS}, i 0) p .r4'
  ${If} $4 P= -1
    Return
  ${EndIf}
  System::Alloc ${PROCESSENTRY32W_SIZE}
  Pop $5
  System::Call '*$5(i ${PROCESSENTRY32W_SIZE})'
  System::Call 'kernel32::Process32FirstW(p r4, p r5) i .r6'
  ${DoWhile} $6 <> 0
    System::Call '*$5(i, i, i .r0)'
    Call ${un}ImageOfProcess
    ${If} $1 == $AgentPath
      System::Call 'kernel32::GetTickCount() i .r7'
      IntOp $7 $7 - $ClosingStarted
      IntOp $7 ${CLOSE_WAIT_MS} - $7
      ${If} $7 > 0
        System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r0) p .r2'
        ${If} $2 P<> 0
          DetailPrint "Čekám na ukončení agenta…"
          System::Call 'kernel32::WaitForSingleObject(p r2, i r7)'
          System::Call 'kernel32::CloseHandle(p r2)'
        ${EndIf}
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::Process32NextW(p r4, p r5) i .r6'
  ${Loop}
  System::Free $5
  System::Call 'kernel32::CloseHandle(p r4)'
FunctionEnd

Function ${un}CloseAgent
  ; The path as Windows gives it for a process: full, the folder by its long name (a /D= given in
  ; short names would otherwise reach the autostart value as such).
  System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r1, p 0)'
  System::Call 'kernel32::GetLongPathNameW(w r1, w .r2, i ${NSIS_MAX_STRLEN}) i .r3'
  ${If} $3 <> 0
    StrCpy $1 $2
  ${EndIf}
  StrCpy $AgentPath "$1\${AGENT}"
  Call ${un}AskAgentToClose
  Call ${un}WaitForAgent
FunctionEnd
!macroend
!insertmacro AgentFunctions ""
!insertmacro AgentFunctions "un."

; ---------------------------------------------------------------------------------------------
; A main program that Windows virtualises keeps its downloads in its user's VirtualStore: the
; folder it sees is the one under the system drive. The setup may run as another account than
; that user's (the administrator whose name the user typed into the elevation prompt), so any
; profile's VirtualStore counts, not only its own.

; $1: a folder; replaced by the folder it stands for when it lies in a VirtualStore.
Function FolderOutsideVirtualStore
  StrCpy $5 "$LOCALAPPDATA\VirtualStore\"
  StrLen $2 $5
  StrCpy $3 $1 $2
  ${If} $3 == $5
    StrCpy $3 $1 "" $2
    Goto mapped
  ${EndIf}
  ; <profiles folder>\<user>\AppData\Local\VirtualStore\<path>: the profiles folder as the system
  ; names it, else the one that holds this account's profile.
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  ReadRegStr $5 HKLM "${PROFILE_LIST}" "ProfilesDirectory"
  SetRegView lastused
  ExpandEnvStrings $5 $5
  ${If} $5 == ""
    ${GetParent} $PROFILE $5
  ${EndIf}
  StrCpy $5 "$5\"
  StrLen $2 $5
  StrCpy $3 $1 $2
  ${If} $3 != $5
  ${OrIf} $5 == "\"
    Return
  ${EndIf}
  StrCpy $3 $1 "" $2
  ; The user's folder: everything up to the next separator.
  StrCpy $2 0
  ${Do}
    StrCpy $4 $3 1 $2
    ${If} $4 == ""
      Return
    ${EndIf}
    IntOp $2 $2 + 1
  ${LoopUntil} $4 == "\"
  StrCpy $3 $3 "" $2
  StrCpy $5 "AppData\Local\VirtualStore\"
  StrLen $2 $5
  StrCpy $4 $3 $2
  ${If} $4 != $5
    Return
  ${EndIf}
  StrCpy $3 $3 "" $2
mapped:
  ${If} $3 != ""
    StrCpy $4 $WINDIR 2
    StrCpy $1 "$4\$3"
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Where to install: /D, else the main program's folder when the setup runs from its Updates
; folder, else "Zavrometix" under the 32-bit programs' folder.

Function .onInit
  ${If} $INSTDIR != ""
    Return
  ${EndIf}
  ${GetFileName} $EXEDIR $0
  ${GetParent} $EXEDIR $1
  Call FolderOutsideVirtualStore
  ${If} $0 == "Updates"
  ${AndIf} ${FileExists} "$1\${MAIN_PROGRAM}"
  ${AndIfNot} ${FileExists} "$1\${MAIN_PROGRAM}\*.*"
    StrCpy $INSTDIR $1
  ${Else}
    StrCpy $INSTDIR "$PROGRAMFILES32\Zavrometix"
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Replacing the programs: a running program cannot be written or deleted, but it can be renamed.
; Each old program is moved aside under a free name in its folder, the new one is copied in, and
; the old copy deleted now or, while it still runs, at the next restart. A program that cannot be
; replaced puts every old one back.

; Moves $INSTDIR\NAME aside into VAR; a failure names NAME in $Failed.
!macro MoveAside NAME VAR
  StrCpy ${VAR} ""
  ${If} $Failed == ""
  ${AndIf} ${FileExists} "$INSTDIR\${NAME}"
    StrCpy $0 0
    ${Do}
      StrCpy ${VAR} "$INSTDIR\${NAME}.old$0"
      Delete ${VAR}
      ${IfNot} ${FileExists} ${VAR}
        ${Break}
      ${EndIf}
      IntOp $0 $0 + 1
    ${LoopUntil} $0 > 99
    ClearErrors
    Rename "$INSTDIR\${NAME}" ${VAR}
    ${If} ${Errors}
      StrCpy ${VAR} ""
      StrCpy $Failed "${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

; Copies the new NAME from the setup's temporary folder into place; FLAG is 1 when it is there.
!macro PutNew NAME FLAG
  StrCpy ${FLAG} ""
  ${If} $Failed == ""
    System::Call 'kernel32::CopyFileW(w "$PLUGINSDIR\${NAME}", w "$INSTDIR\${NAME}", i 1) i .r0'
    ${If} $0 <> 0
      StrCpy ${FLAG} 1
    ${Else}
      StrCpy $Failed "${NAME}"
      ; What a copy cut short (a full disk) left would keep the old program from its name.
      Delete "$INSTDIR\${NAME}"
    ${EndIf}
  ${EndIf}
!macroend

; Undoes one program's replacement; an old program that cannot be put back is named in $NotPutBack.
!macro PutBack NAME OLD NEW
  ClearErrors
  ${If} ${NEW} == 1
    Delete "$INSTDIR\${NAME}"
  ${EndIf}
  ${If} ${OLD} != ""
    Rename ${OLD} "$INSTDIR\${NAME}"
    ${If} ${Errors}
      StrCpy $NotPutBack "$NotPutBack ${OLD}"
    ${EndIf}
  ${EndIf}
!macroend

!macro DeleteOld OLD
  ${If} ${OLD} != ""
    Delete /REBOOTOK ${OLD}
  ${EndIf}
!macroend

Section
  SetOutPath $INSTDIR
  DetailPrint "Ukončuji agenta Zavrometix…"
  Call CloseAgent

  ; The new programs first into the setup's own temporary folder, which nothing else holds.
  InitPluginsDir
  SetOutPath $PLUGINSDIR
  File "${PROGRAMS}/${AGENT}"
  File "${PROGRAMS}/${PLUGIN}"
  File "${PROGRAMS}/${UPDATER}"
  File "${PROGRAMS}/${PENDING_HELPER}"
  SetOutPath $INSTDIR

  DetailPrint "Nahrazuji programy…"
  StrCpy $Failed ""
  !insertmacro MoveAside ${AGENT} $OldAgent
  !insertmacro MoveAside ${PLUGIN} $OldPlugin
  !insertmacro MoveAside ${UPDATER} $OldUpdater
  !insertmacro PutNew ${AGENT} $NewAgent
  !insertmacro PutNew ${PLUGIN} $NewPlugin
  !insertmacro PutNew ${UPDATER} $NewUpdater
  ${If} $Failed != ""
    StrCpy $NotPutBack ""
    !insertmacro PutBack ${AGENT} $OldAgent $NewAgent
    !insertmacro PutBack ${PLUGIN} $OldPlugin $NewPlugin
    !insertmacro PutBack ${UPDATER} $OldUpdater $NewUpdater
    ${If} $NotPutBack != ""
      DetailPrint "Program $Failed nelze nahradit a původní program nelze vrátit:$NotPutBack. Ve složce jsou programy různých verzí."
      MessageBox MB_OK|MB_ICONSTOP "Program $Failed ve složce $INSTDIR nelze nahradit a původní program nelze vrátit:$\r$\n$NotPutBack$\r$\n$\r$\nVe složce jsou programy různých verzí." /SD IDOK
      SetErrorLevel ${EXIT_NOT_PUT_BACK}
      Quit
    ${EndIf}
    DetailPrint "Program $Failed nelze nahradit; programy zůstaly v původní verzi."
    MessageBox MB_OK|MB_ICONSTOP "Program $Failed ve složce $INSTDIR nelze nahradit.$\r$\n$\r$\nProgramy zůstaly v původní verzi." /SD IDOK
    SetErrorLevel ${EXIT_NOT_REPLACED}
    Quit
  ${EndIf}
  !insertmacro DeleteOld $OldAgent
  !insertmacro DeleteOld $OldPlugin
  !insertmacro DeleteOld $OldUpdater

  ; The autostart value exactly as "zx_agent.exe install" writes it: the program's path, in quotes
  ; when it holds a blank, in the 32-bit programs' view. The agent is not started here: started by
  ; an elevated setup it would run elevated for the whole session. update.exe starts it, or the
  ; next log-on does.
  StrCpy $NotWritten ""
  SetRegView 32
  StrCpy $0 $AgentPath
  System::Call 'shlwapi::PathQuoteSpacesW(w r0r0)'
  ClearErrors
  WriteRegStr HKLM "${RUN_KEY}" "${AUTOSTART_VALUE}" $0
  ${If} ${Errors}
    StrCpy $NotWritten "$NotWritten$\r$\nhodnotu automatického spouštění ${AUTOSTART_VALUE}"
  ${EndIf}

  ClearErrors
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} ${Errors}
    StrCpy $NotWritten "$NotWritten$\r$\nodinstalační program ${UNINSTALLER}"
  ${EndIf}

  ; Last: a delete that someone left for the next restart under a program's own name (an
  ; uninstaller before this setup, for a file then in use) would take the program just put in
  ; place. Every other operation stays.
  ExecWait '"$PLUGINSDIR\${PENDING_HELPER}" "$INSTDIR\${AGENT}" "$INSTDIR\${PLUGIN}" "$INSTDIR\${UPDATER}" "$INSTDIR\${UNINSTALLER}"' $0
  ${If} $0 != 0
    StrCpy $NotWritten "$NotWritten$\r$\núklid operací ponechaných na příští restart (chyba $0)"
  ${EndIf}

  ${If} $NotWritten != ""
    DetailPrint "Programy jsou nahrazeny, ale nelze zapsat:$NotWritten"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Programy ve složce $INSTDIR jsou nahrazeny, ale nelze zapsat:$NotWritten" /SD IDOK
    SetErrorLevel ${EXIT_NOT_WRITTEN}
  ${EndIf}
SectionEnd

; ---------------------------------------------------------------------------------------------
; The uninstaller leaves the main program's files (data.zxt, data.zxu, data.zxi, data.ini,
; Updates\) alone.

; Deletes $INSTDIR\NAME. One in use (the plug-in in a running main program) is renamed aside to a
; free NAME.oldN and that name is left for the next restart: a program of that name installed
; again before the restart must stay. Only where even the rename is refused is the name itself left.
!macro RemoveProgram NAME
  Delete "$INSTDIR\${NAME}"
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    StrCpy $0 0
    ${Do}
      StrCpy $1 "$INSTDIR\${NAME}.old$0"
      Delete $1
      ${IfNot} ${FileExists} $1
        ${Break}
      ${EndIf}
      IntOp $0 $0 + 1
    ${LoopUntil} $0 > 99
    ClearErrors
    Rename "$INSTDIR\${NAME}" $1
    ${If} ${Errors}
      Delete /REBOOTOK "$INSTDIR\${NAME}"
    ${Else}
      Delete /REBOOTOK $1
    ${EndIf}
  ${EndIf}
!macroend

Section "Uninstall"
  DetailPrint "Ukončuji agenta Zavrometix…"
  Call un.CloseAgent
  SetRegView 32
  ClearErrors
  ReadRegStr $0 HKLM "${RUN_KEY}" "${AUTOSTART_VALUE}"
  ${IfNot} ${Errors}
    DeleteRegValue HKLM "${RUN_KEY}" "${AUTOSTART_VALUE}"
    ${If} ${Errors}
      DetailPrint "Hodnotu automatického spouštění ${AUTOSTART_VALUE} nelze odebrat."
      SetErrorLevel ${EXIT_NOT_WRITTEN}
    ${EndIf}
  ${EndIf}
  ; Copies that an update moved aside while they ran: their names are nobody's program.
  Delete /REBOOTOK "$INSTDIR\${AGENT}.old*"
  Delete /REBOOTOK "$INSTDIR\${PLUGIN}.old*"
  Delete /REBOOTOK "$INSTDIR\${UPDATER}.old*"
  !insertmacro RemoveProgram ${AGENT}
  !insertmacro RemoveProgram ${PLUGIN}
  !insertmacro RemoveProgram ${UPDATER}
  ; Run in place (_?=), the uninstaller holds its own file: the caller deletes it. Nothing is left
  ; for the restart under a name that a setup run before the restart would write.
  Delete "$INSTDIR\${UNINSTALLER}"
SectionEnd
