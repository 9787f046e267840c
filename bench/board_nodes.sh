#!/bin/sh
# The node tests at full size: six chatters on six nodes each sending 200
# numbered lines while the others poll (and a seventh refused), and twenty
# writer processes saving 50 comments each at once. Prints what was sent,
# seen, lost and duplicated, and what the comment files hold.
#
#   bench/board_nodes.sh [TESTS] [MESSAGES] [COMMENTS]
#
# TESTS is the test executable (default build/vortan_tests). The nodes run
# ten times faster than real time under libfaketime, as in the suite.
set -eu
tests=${1:-build/vortan_tests}
messages=${2:-200}
comments=${3:-50}
start=$(date +%s)
VORTAN_CHAT_MESSAGES=$messages VORTAN_COMMENTS_EACH=$comments "$tests" \
  --gtest_filter='BoardNodesTest.SixChattersAtOnceLoseNothing:BoardNodesTest.TwentyWritersAtOnceKeepEveryComment' |
  grep -E '^(chat|comments):|OK \]|FAILED \]'
echo "elapsed: $(($(date +%s) - start)) s"
