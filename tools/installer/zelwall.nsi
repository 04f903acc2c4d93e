; Installer of the ZelWall master console (makensis from Debian's nsis package).
; tools/release.sh builds it; it defines:
;   VERSION      x.y.z of the program
;   SOURCE_EXE   the zelwall.exe to install
;   ICON         the program's icon
;   OUT_FILE     the installer to write
;   SIGN_COMMAND (optional) a command that signs the file named by its last
;                argument in place; the uninstaller is signed with it
;
; Command line (silent installs: /S):
;   /baseUrl=URL /deviceKey=KEY /llamaApiKey=KEY /backendProbeKey=KEY
;       written to master-deploy.json beside the program; an option left out
;       keeps the value of an existing file (or the built-in default). The
;       file also says which kind of installation this is ("installation":
;       "computer" or "user"): a per-computer console keeps each Windows
;       user's settings in that user's own folder.
;   /CurrentUser  install for this user only, even with administrator rights
;   /D=FOLDER     the installation folder (last on the line, no quotes)
; Uninstaller: /S for silent, /RemoveSettings also deletes the settings file
; and the local services' logs (kept by default) of the user who uninstalls.

Unicode true
Target amd64-unicode
ManifestDPIAware true
; Administrators elevate and install for every user of the computer; a user
; without those rights installs for themselves.
RequestExecutionLevel highest
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include MUI2.nsh

!define PRODUCT_KEY "ZelWall"
!define DISPLAY_NAME "泽澜墙 ZelWall 主控台"
!define PUBLISHER "ZelWall"
!define EXE_NAME "zelwall.exe"
!define UNINSTALLER "uninstall.exe"
!define SHORTCUT "泽澜墙 ZelWall.lnk"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT_KEY}"
!define MUTEX "Local\ZEL_WALL_MASTER_SINGLE_INSTANCE"
; Rights of a per-computer installation, with well-known security
; identifiers (the names differ by language, these do not): the system and
; the administrators may change everything, the Users group may read and run
; (0x1200a9) or read (0x120089), nothing more. Protected from the rights of
; the folder above (a folder chosen with /D= outside Program Files may hand
; ordinary users more); the folder's entries pass to everything in it.
!define RIGHTS_FOLDER "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
!define RIGHTS_PROGRAM "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)"
!define RIGHTS_READ "D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x120089;;;BU)"
; Exit codes of a silent run that did not install.
; (NSIS itself exits with 1 when cancelled and 2 when a step failed.)
!define EXIT_BAD_OPTION 3
!define EXIT_RUNNING 4
!define EXIT_NO_RIGHTS 5

!ifdef SIGN_COMMAND
  !uninstfinalize `${SIGN_COMMAND} "%1"`
!endif

Name "${DISPLAY_NAME}"
OutFile "${OUT_FILE}"
BrandingText "${DISPLAY_NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "ZelWall"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${DISPLAY_NAME} 安装程序"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var MachineWide       ; 1: every user of the computer (Program Files, HKLM)
Var InstallKind       ; "computer" or "user", as master-deploy.json says
Var OptBaseUrl
Var OptDeviceKey
Var OptLlamaKey
Var OptProbeKey
Var RemoveSettings    ; uninstaller: 1 deletes the settings and logs too
Var Field1
Var Field2
Var Field3
Var Field4
Var RemoveBox

!insertmacro MUI_PAGE_DIRECTORY
Page custom DeployPage DeployPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.OptionsPage un.OptionsPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

; ---------------------------------------------------------------------------
; Helpers shared by the installer and the uninstaller.

; The value of the command-line option NAME ("/NAME=value", the name in any
; case), or "" with the error flag set when it is absent. The line is split
; the way Windows programs split theirs, so "/NAME=a b" in quotes works.
;   Push NAME ; Call [un.]CommandOption ; Pop value
!macro COMMAND_OPTION_FUNCTION prefix
Function ${prefix}CommandOption
  Exch $0 ; name
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  Push $8
  StrCpy $8 "/$0"
  StrCpy $0 "/$0="
  StrLen $7 $0
  System::Call 'kernel32::GetCommandLineW() w .r1'
  System::Call 'shell32::CommandLineToArgvW(w r1, *i .r2) p .r3'
  StrCpy $6 ""
  ClearErrors
  SetErrors
  ${If} $3 P<> 0
    StrCpy $4 1 ; argument 0 is the program
    ${DoWhile} $4 < $2
      IntOp $5 $4 * 8
      IntPtrOp $5 $3 + $5
      System::Call '*$5(w .r1)'
      StrCpy $5 $1 $7
      ${If} $5 == $0 ; names in any case
        StrCpy $6 $1 "" $7
        ClearErrors
      ${ElseIf} $1 == $8
        StrCpy $6 ""
        ClearErrors
      ${EndIf}
      IntOp $4 $4 + 1
    ${Loop}
    System::Call 'kernel32::LocalFree(p r3)'
  ${EndIf}
  StrCpy $0 $6
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro COMMAND_OPTION_FUNCTION ""
!insertmacro COMMAND_OPTION_FUNCTION "un."

; True (the error flag clear) while the console runs in this session.
!macro CONSOLE_RUNNING_FUNCTION prefix
Function ${prefix}ConsoleRunning
  Push $0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX}") p .r0'
  ClearErrors
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
  ${Else}
    SetErrors
  ${EndIf}
  Pop $0
FunctionEnd
!macroend
!insertmacro CONSOLE_RUNNING_FUNCTION ""
!insertmacro CONSOLE_RUNNING_FUNCTION "un."

; ---------------------------------------------------------------------------
; Installer

; "1" when every character of the text is printable ASCII (space to "~"),
; else "0". The deployment file is plain ASCII so every reader sees the same
; bytes.   Push TEXT ; Call IsPrintableAscii ; Pop result
Function IsPrintableAscii
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $1 0
  StrCpy $4 1
  ${Do}
    StrCpy $2 $0 1 $1
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    System::Call '*(&w1 r2) p .r3'
    System::Call '*$3(&i2 .r2)'
    System::Free $3
    IntOp $2 $2 & 0xFFFF
    ${If} $2 < 32
    ${OrIf} $2 > 126
      StrCpy $4 0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The text as the inside of a JSON string: quote and backslash escaped.
;   Push TEXT ; Call JsonEscape ; Pop escaped
Function JsonEscape
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 0
  StrCpy $3 ""
  ${Do}
    StrCpy $2 $0 1 $1
    ${If} $2 == ""
      ${Break}
    ${EndIf}
    ${If} $2 == '"'
      StrCpy $2 '\"'
    ${ElseIf} $2 == "\"
      StrCpy $2 "\\"
    ${EndIf}
    StrCpy $3 "$3$2"
    IntOp $1 $1 + 1
  ${Loop}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The raw inside of the string value of KEY in a one-object JSON text (escapes
; left as they are), or "" when the key is absent or its value is no string.
;   Push TEXT ; Push KEY ; Call JsonRawString ; Pop raw
Function JsonRawString
  Exch $1 ; key
  Exch
  Exch $0 ; text
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $1 '"$1"'
  StrLen $3 $1
  StrCpy $2 0
  StrCpy $5 ""
  ${Do}
    StrCpy $4 $0 $3 $2
    ${If} $4 == ""
      ${Break}
    ${EndIf}
    ${If} $4 S== $1
      IntOp $2 $2 + $3
      ; blanks, the colon, blanks, the opening quote
      ${Do}
        StrCpy $4 $0 1 $2
        ${If} $4 != " "
          ${ExitDo}
        ${EndIf}
        IntOp $2 $2 + 1
      ${Loop}
      ${If} $4 != ":"
        IntOp $2 $2 - $3
        IntOp $2 $2 + 1
        ${Continue}
      ${EndIf}
      IntOp $2 $2 + 1
      ${Do}
        StrCpy $4 $0 1 $2
        ${If} $4 != " "
          ${ExitDo}
        ${EndIf}
        IntOp $2 $2 + 1
      ${Loop}
      ${If} $4 != '"'
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
      ${Do}
        StrCpy $4 $0 1 $2
        ${If} $4 == ""
          StrCpy $5 "" ; unterminated: no value
          ${ExitDo}
        ${ElseIf} $4 == '"'
          ${ExitDo}
        ${ElseIf} $4 == "\"
          StrCpy $4 $0 2 $2
          IntOp $2 $2 + 1
        ${EndIf}
        StrCpy $5 "$5$4"
        IntOp $2 $2 + 1
      ${Loop}
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  StrCpy $0 $5
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Checks one option: printable ASCII (and for the server a http(s) URL
; without blanks). Leaves a message in $R9 when it is not acceptable.
!macro CHECK_OPTION value label isUrl
  ${If} ${value} != ""
    Push ${value}
    Call IsPrintableAscii
    Pop $R8
    ${If} $R8 != 1
      StrCpy $R9 "${label}只能包含英文字母、数字和常用符号（ASCII）。"
    ${EndIf}
    ${If} ${isUrl} == 1
      StrCpy $R8 ${value} 8
      StrCpy $R7 ${value} 7
      ${If} $R8 != "https://"
      ${AndIf} $R7 != "http://"
        StrCpy $R9 "${label}必须以 http:// 或 https:// 开头。"
      ${EndIf}
      Push ${value}
      Push " "
      Call StrContains
      Pop $R8
      ${If} $R8 == 1
        StrCpy $R9 "${label}不能包含空格。"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

; "1" when TEXT contains PART (case-sensitive).  Push TEXT ; Push PART
Function StrContains
  Exch $1
  Exch
  Exch $0
  Push $2
  Push $3
  StrLen $2 $1
  StrCpy $3 0
  ${Do}
    StrCpy $R6 $0 $2 $3
    ${If} $R6 == ""
      StrCpy $0 0
      ${ExitDo}
    ${ElseIf} $R6 S== $1
      StrCpy $0 1
      ${ExitDo}
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Sets $R9 to a message when one of the four values cannot be used.
Function CheckDeployOptions
  StrCpy $R9 ""
  !insertmacro CHECK_OPTION $OptBaseUrl "服务器地址" 1
  !insertmacro CHECK_OPTION $OptDeviceKey "设备密钥" 0
  !insertmacro CHECK_OPTION $OptLlamaKey "本地模型密钥" 0
  !insertmacro CHECK_OPTION $OptProbeKey "后端探测密钥" 0
FunctionEnd

Function .onInit
  StrCpy $MachineWide 0
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    StrCpy $MachineWide 1
  ${EndIf}
  Push "CurrentUser"
  Call CommandOption
  Pop $0
  ${IfNot} ${Errors}
    StrCpy $MachineWide 0
  ${EndIf}

  ${If} $MachineWide == 1
    SetShellVarContext all
    StrCpy $InstallKind "computer"
  ${Else}
    SetShellVarContext current
    StrCpy $InstallKind "user"
  ${EndIf}
  ; /D= sets the folder before this runs; otherwise an earlier installation
  ; of the same kind, otherwise the usual place.
  ${If} $INSTDIR == ""
    ReadRegStr $0 SHCTX "${UNINST_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${ElseIf} $MachineWide == 1
      StrCpy $INSTDIR "$PROGRAMFILES64\ZelWall"
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\ZelWall"
    ${EndIf}
  ${EndIf}

  Push "baseUrl"
  Call CommandOption
  Pop $OptBaseUrl
  Push "deviceKey"
  Call CommandOption
  Pop $OptDeviceKey
  Push "llamaApiKey"
  Call CommandOption
  Pop $OptLlamaKey
  Push "backendProbeKey"
  Call CommandOption
  Pop $OptProbeKey
  Call CheckDeployOptions
  ${If} $R9 != ""
    MessageBox MB_ICONSTOP "$R9" /SD IDOK
    SetErrorLevel ${EXIT_BAD_OPTION}
    Quit
  ${EndIf}
FunctionEnd

Function DeployPage
  !insertmacro MUI_HEADER_TEXT "服务器与密钥" "写入安装目录下的 master-deploy.json，供本机所有用户使用。"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "留空的项保留已有的设置；没有已有设置时使用程序内置的默认值。"
  Pop $0
  ${NSD_CreateLabel} 0 30u 30% 12u "服务器地址"
  Pop $0
  ${NSD_CreateText} 32% 28u 68% 12u "$OptBaseUrl"
  Pop $Field1
  ${NSD_CreateLabel} 0 50u 30% 12u "设备密钥"
  Pop $0
  ${NSD_CreatePassword} 32% 48u 68% 12u "$OptDeviceKey"
  Pop $Field2
  ${NSD_CreateLabel} 0 70u 30% 12u "本地模型密钥"
  Pop $0
  ${NSD_CreatePassword} 32% 68u 68% 12u "$OptLlamaKey"
  Pop $Field3
  ${NSD_CreateLabel} 0 90u 30% 12u "后端探测密钥"
  Pop $0
  ${NSD_CreatePassword} 32% 88u 68% 12u "$OptProbeKey"
  Pop $Field4
  ${NSD_CreateLabel} 0 110u 100% 12u "例如 https://im.example.edu/im"
  Pop $0
  nsDialogs::Show
FunctionEnd

Function DeployPageLeave
  ${NSD_GetText} $Field1 $OptBaseUrl
  ${NSD_GetText} $Field2 $OptDeviceKey
  ${NSD_GetText} $Field3 $OptLlamaKey
  ${NSD_GetText} $Field4 $OptProbeKey
  Call CheckDeployOptions
  ${If} $R9 != ""
    MessageBox MB_ICONEXCLAMATION "$R9"
    Abort
  ${EndIf}
FunctionEnd

; One field of the deployment file: the new value escaped, else the old raw
; value. $R0 holds the old file's text; appends to $R1.
!macro DEPLOY_FIELD key value
  ${If} ${value} != ""
    Push ${value}
    Call JsonEscape
    Pop $R2
  ${Else}
    Push $R0
    Push "${key}"
    Call JsonRawString
    Pop $R2
    Push $R2
    Call IsPrintableAscii
    Pop $R3
    ${IfThen} $R3 != 1 ${|} StrCpy $R2 "" ${|}
  ${EndIf}
  ${If} $R2 != ""
    ${IfThen} $R1 != "{" ${|} StrCpy $R1 "$R1," ${|}
    StrCpy $R1 '$R1"${key}":"$R2"'
  ${EndIf}
!macroend

; Writes master-deploy.json: the options given, the values of an existing
; file for those left out, and the kind of installation.
Function WriteDeployFile
  StrCpy $R0 ""
  ClearErrors
  FileOpen $0 "$INSTDIR\master-deploy.json" r
  ${IfNot} ${Errors}
    ${Do}
      FileRead $0 $1
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      StrCpy $R0 "$R0$1"
    ${Loop}
    FileClose $0
  ${EndIf}
  StrCpy $R1 "{"
  !insertmacro DEPLOY_FIELD "baseUrl" $OptBaseUrl
  !insertmacro DEPLOY_FIELD "deviceKey" $OptDeviceKey
  !insertmacro DEPLOY_FIELD "llamaApiKey" $OptLlamaKey
  !insertmacro DEPLOY_FIELD "backendProbeKey" $OptProbeKey
  !insertmacro DEPLOY_FIELD "installation" $InstallKind
  StrCpy $R1 "$R1}"
  ClearErrors
  FileOpen $0 "$INSTDIR\master-deploy.json.new" w
  ${If} ${Errors}
    Abort "无法写入 $INSTDIR\master-deploy.json"
  ${EndIf}
  FileWrite $0 "$R1"
  FileClose $0
  Delete "$INSTDIR\master-deploy.json"
  Rename "$INSTDIR\master-deploy.json.new" "$INSTDIR\master-deploy.json"
  DetailPrint "已写入 master-deploy.json"
FunctionEnd

; Sets the access list of PATH from an SDDL text, protected from the
; folder above; a failure stops the installation.
;   Push PATH ; Push SDDL ; Call SetRights
Function SetRights
  Exch $1 ; SDDL
  Exch
  Exch $0 ; path
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $4 "SDDL"
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r1, i 1, *p .r2, p 0) i .r3'
  ${If} $3 != 0
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r2, *i .r3, *p .r5, *i .r4) i .r3'
    ; SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetNamedSecurityInfoW(w r0, i 1, i 0x80000004, p 0, p 0, p r5, p 0) i .r4'
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  ${If} $4 != 0
    Abort `设置文件权限失败（$0：$4）`
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $0
  Pop $1
FunctionEnd

; "1" when the file's owner is the Administrators group or the system, "0"
; otherwise (also when it cannot be read).   Push PATH ; Call AdminOwned ; Pop result
Function AdminOwned
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 0
  ; SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION
  System::Call 'advapi32::GetNamedSecurityInfoW(w r0, i 1, i 1, *p .r1, p 0, p 0, p 0, *p .r2) i .r3'
  ${If} $3 == 0
    System::Call 'advapi32::IsWellKnownSid(p r1, i 26) i .r3' ; WinBuiltinAdministratorsSid
    ${IfThen} $3 != 0 ${|} StrCpy $4 1 ${|}
    System::Call 'advapi32::IsWellKnownSid(p r1, i 22) i .r3' ; WinLocalSystemSid
    ${IfThen} $3 != 0 ${|} StrCpy $4 1 ${|}
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Installations before this one let every user create files in the folder.
; What an ordinary user may have put there that the console or Windows would
; run (a library the program would load before the system's, a program the
; console starts, a script) goes: every such file directly in the folder that
; is not owned by the administrators or the system. Runs before the new files
; are written.
Function RemovePlantedFiles
  ClearErrors
  FindFirst $0 $1 "$INSTDIR\*.*"
  ${DoUntil} ${Errors}
    ${If} ${FileExists} "$INSTDIR\$1"
    ${AndIfNot} ${FileExists} "$INSTDIR\$1\*.*"
      ${GetFileExt} "$1" $2
      ${If} $2 == "dll"
      ${OrIf} $2 == "exe"
      ${OrIf} $2 == "bat"
      ${OrIf} $2 == "cmd"
      ${OrIf} $2 == "com"
      ${OrIf} $2 == "local"
      ${OrIf} $2 == "manifest"
        Push "$INSTDIR\$1"
        Call AdminOwned
        Pop $3
        ${If} $3 != 1
          Delete "$INSTDIR\$1"
          DetailPrint "已删除非管理员放入的文件：$1"
        ${EndIf}
      ${EndIf}
    ${EndIf}
    ClearErrors
    FindNext $0 $1
  ${Loop}
  FindClose $0
FunctionEnd

; The folder keeps the rights of a per-computer installation: only
; administrators and the system change anything in it, every user reads and
; runs. This takes away the grants earlier installations gave the Users group
; (creating files, changing the files created), also from what is in the
; folder, which takes the folder's rights. The program, the uninstaller and
; the deployment file get the same rights of their own.
Function ProtectInstallFolder
  Push "$INSTDIR"
  Push "${RIGHTS_FOLDER}"
  Call SetRights
  Push "$INSTDIR\${EXE_NAME}"
  Push "${RIGHTS_PROGRAM}"
  Call SetRights
  Push "$INSTDIR\${UNINSTALLER}"
  Push "${RIGHTS_PROGRAM}"
  Call SetRights
  Push "$INSTDIR\master-deploy.json"
  Push "${RIGHTS_READ}"
  Call SetRights
FunctionEnd

Section "Install"
  Call ConsoleRunning
  ${IfNot} ${Errors}
    MessageBox MB_ICONSTOP "请先退出正在运行的泽澜墙主控台，再运行安装程序。" /SD IDOK
    SetErrorLevel ${EXIT_RUNNING}
    Quit
  ${EndIf}

  ${If} $MachineWide == 1
  ${AndIf} ${FileExists} "$INSTDIR\*.*"
    Call RemovePlantedFiles
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "/oname=${EXE_NAME}" "${SOURCE_EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  Call WriteDeployFile

  CreateShortcut "$SMPROGRAMS\${SHORTCUT}" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayName" "${DISPLAY_NAME}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr SHCTX "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr SHCTX "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=${EXE_NAME} /S=0K /G=0" $0 $1 $2
  ${GetSize} "$INSTDIR" "/M=${UNINSTALLER} /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegDWORD SHCTX "${UNINST_KEY}" "EstimatedSize" $0

  ${If} $MachineWide == 1
    Call ProtectInstallFolder
  ${EndIf}
SectionEnd

; ---------------------------------------------------------------------------
; Uninstaller

Function un.onInit
  ; The installation in Program Files is registered for the computer, one
  ; in the user's folder for the user.
  StrCpy $MachineWide 0
  ReadRegStr $0 HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    StrCpy $MachineWide 1
  ${EndIf}
  ${If} $MachineWide == 1
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
      MessageBox MB_ICONSTOP "卸载为所有用户安装的程序需要管理员权限。" /SD IDOK
      SetErrorLevel ${EXIT_NO_RIGHTS}
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  StrCpy $RemoveSettings 0
  Push "RemoveSettings"
  Call un.CommandOption
  Pop $0
  ${IfNot} ${Errors}
    StrCpy $RemoveSettings 1
  ${EndIf}
FunctionEnd

Function un.OptionsPage
  !insertmacro MUI_HEADER_TEXT "卸载 ${DISPLAY_NAME}" "将从 $INSTDIR 删除程序。"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "设置文件 master-settings.json（已保存的登录和本机服务设置）和本机服务的日志默认保留，重新安装后继续使用。"
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "同时删除设置文件和日志"
  Pop $RemoveBox
  ${If} $RemoveSettings == 1
    ${NSD_Check} $RemoveBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.OptionsPageLeave
  ${NSD_GetState} $RemoveBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveSettings 1
  ${Else}
    StrCpy $RemoveSettings 0
  ${EndIf}
FunctionEnd

; The settings file, its temporary and kept-aside copies and the local
; services' logs in FOLDER.
!macro REMOVE_SETTINGS folder
  Delete "${folder}\master-settings.json"
  Delete "${folder}\master-settings.json.tmp"
  Delete "${folder}\master-settings.json.*.tmp"
  Delete "${folder}\master-settings.json.unreadable-*"
  Delete "${folder}\proxy-master-out.log"
  Delete "${folder}\proxy-master-err.log"
  Delete "${folder}\frpc.log"
  Delete "${folder}\llama-4b.log"
!macroend

Section "Uninstall"
  Call un.ConsoleRunning
  ${IfNot} ${Errors}
    MessageBox MB_ICONSTOP "请先退出正在运行的泽澜墙主控台，再卸载。" /SD IDOK
    SetErrorLevel ${EXIT_RUNNING}
    Quit
  ${EndIf}

  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\master-deploy.json"
  Delete "$INSTDIR\master-deploy.json.new"
  Delete "$INSTDIR\update-new.exe"
  Delete "$INSTDIR\update-old.exe"
  Delete "$INSTDIR\update.bat"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  DeleteRegKey SHCTX "${UNINST_KEY}"

  ${If} $RemoveSettings == 1
    ; Beside the program (a per-user installation, or what an earlier
    ; per-computer installation kept there for every user) ...
    !insertmacro REMOVE_SETTINGS "$INSTDIR"
    ; ... and the uninstalling user's own folder of a per-computer installation.
    SetShellVarContext current
    !insertmacro REMOVE_SETTINGS "$LOCALAPPDATA\ZelWall"
    RMDir "$LOCALAPPDATA\ZelWall"
    ${If} $MachineWide == 1
      SetShellVarContext all
    ${EndIf}
  ${EndIf}
  ; The uninstaller goes last: its absence tells a script that waits for a
  ; silent uninstall that the work is done.
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only an empty folder goes: whatever else is in it stays.
  RMDir "$INSTDIR"
SectionEnd
