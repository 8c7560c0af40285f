printf 'hello world %.0s' $(seq 1 80) | xclip -selection clipboard -i -quiet 2>/dev/null &
x=$!
sleep 0.5
/tmp/exp/idle; /tmp/exp/idle read
kill $x
