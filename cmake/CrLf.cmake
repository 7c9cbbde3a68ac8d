# cmake -DIN=file -DOUT=file -P cmake/CrLf.cmake: copies a text file with CR LF
# line ends, as a Windows user's editors expect them.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
