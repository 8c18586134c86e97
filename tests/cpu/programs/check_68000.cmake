# Fails unless every instruction of the disassembly (objdump -m68020, which decodes everything)
# is a 68000 instruction: no long branches, 32-bit multiply/divide, EXTB, CHK2/CMP2, CAS, bit
# fields, PACK/UNPK, RTD, MOVEC/MOVES, TRAPcc, LINK.L, BKPT, FPU, scaled or memory-indirect modes.
execute_process(COMMAND ${OBJDUMP} -d -m68020 ${ELF} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "objdump failed on ${ELF}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(bad "")
foreach(line IN LISTS lines)
  if(line MATCHES "^ +[0-9a-f]+:\t[0-9a-f ]+\t([a-z0-9]+)(.*)$")
    set(op "${CMAKE_MATCH_1}")
    set(args "${CMAKE_MATCH_2}")
    if(op MATCHES "^(bsr|bra|bhi|bls|bcc|bcs|bne|beq|bvc|bvs|bpl|bmi|bge|blt|bgt|ble)l$"
       OR op MATCHES "^(mul[su]l|div[su]l|div[su]ll|extbl|chk2|cmp2|cas|cas2|bf|pack|unpk|rtd|movec|moves|trap[a-z]|callm|rtm|linkl|bkpt|chkl|f)"
       OR args MATCHES ":[248]\\)|\\)@|%z"
       OR (op MATCHES "^tst[wl]$" AND args MATCHES "%a[0-7]$")
       OR (op MATCHES "^cmpi" AND args MATCHES "%pc"))
      string(APPEND bad "  ${line}\n")
    endif()
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "${ELF} holds instructions the 68000 does not have:\n${bad}")
endif()
