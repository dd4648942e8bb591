  select c.name, count(o.id) as orders from customers c
  left join orders o on o.customer_id = c.id and o.status = 'paid'
  where c.country = 'NL' group by c.name order by orders desc limit 10;
