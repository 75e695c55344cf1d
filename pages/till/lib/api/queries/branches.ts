// The person's branches, as the branch choice and the dashboard's branch switch list them.
import { queryOptions } from "@tanstack/react-query";
import { listBranches } from "../operations";

export const branchesQuery = (userId: string) =>
  queryOptions({ queryKey: ["branches", userId], queryFn: listBranches });
