# Writes a text file as Notepad on any Windows reads it right: UTF-8 behind a
# byte-order mark, CR LF line breaks.
#   cmake -DINPUT=guide.ja.txt -DOUTPUT=はじめにおよみください.txt -P WindowsText.cmake
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE "${OUTPUT}" "${byte_order_mark}${text}")
