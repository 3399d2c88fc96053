function value = ifelse(condition, yes, no)
  % yes when condition holds, else no.
  if condition
    value = yes;
  else
    value = no;
  end
end
